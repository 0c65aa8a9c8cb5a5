#pragma once

#include "widgets/screen_page.h"

namespace ormelune {

// The whole text of a file, selectable, in a fixed-width font.
class TextViewerScreen : public ScreenPage
{
    Q_OBJECT

public:
    TextViewerScreen(const QString &title, const QString &content, QWidget *parent = nullptr);
};

} // namespace ormelune
