#pragma once

#include <QIcon>

// The program's 32x32 icon, drawn from the picture both windows share.
QIcon ProgramIcon();
