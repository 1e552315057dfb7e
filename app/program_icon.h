#pragma once

#include <QIcon>

// The program's 32x32 icon: a grid sheet under a magnifying glass, in the 16 VGA colours.
QIcon ProgramIcon();
