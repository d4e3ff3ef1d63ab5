#pragma once

#include "toolkit/WindowBase.h"

// A small drawing surface with an optional back buffer that repaints survive.
class PictureBox : public WindowBase {
public:
    bool Create(QWidget* parent, int x = 0, int y = 0, int width = 200, int height = 100);
    bool AutoRedraw(bool on);
    void Clear();
};
