#pragma once

#include <QString>
#include <QWidget>

// The first widget of that type under parent whose accessible name is name; null when none.
template <typename T>
T* Named(QWidget* parent, const QString& name)
{
    for (T* widget : parent->findChildren<T*>())
        if (widget->accessibleName() == name)
            return widget;
    return nullptr;
}
