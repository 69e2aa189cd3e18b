// The program's own small pictures, drawn in code: tool-bar glyphs, the show-list glyph
// and the splash logo.
#pragma once

#include <QPixmap>

QPixmap CloseGlyph();     // 32 x 32, tool bar "&Close"
QPixmap PrintGlyph();     // 32 x 32, tool bar "Print"
QPixmap ShowListGlyph();  // 8 x 8, the show-list buttons
QPixmap SplashLogo();     // 55 x 55
