// Printing the message.
#include "viewer/emailview.h"

void TfrmEmailView::BtnPrintClick() {}
