#include "toolkit/PictureBox.h"

#include <QWidget>

bool PictureBox::Create(QWidget* parent, int x, int y, int width, int height)
{
    return CreateChild(parent, new QWidget, x, y, width, height, NextChildId()) != nullptr;
}

bool PictureBox::AutoRedraw(bool)
{
    return true;
}

void PictureBox::Clear() {}
