// The failure of a print: its text is what the user is shown.
#pragma once

#include <stdexcept>

class EPrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
