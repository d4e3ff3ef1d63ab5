#include "browser/BrowserView.h"

#include <QWidget>

BrowserView::BrowserView() = default;
BrowserView::~BrowserView() = default;

bool BrowserView::Create(QWidget* parent, int x, int y, int width, int height, int, int, const std::string&)
{
    return CreateChild(parent, new QWidget, x, y, width, height, NextChildId()) != nullptr;
}

void BrowserView::Navigate(const std::string&) {}

void BrowserView::CloseView()
{
    QWidget* w = GetHandle();
    Detach();
    delete w;
}
