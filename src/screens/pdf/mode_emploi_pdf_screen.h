#pragma once

#include "widgets/screen_page.h"

namespace ormelune {

// A fixed, read-only guide to the PDF sheet of a tree: the editor, its two
// levels of settings, its tabs, presets, preview and export.
class ModeEmploiPdfScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit ModeEmploiPdfScreen(QWidget *parent = nullptr);
};

} // namespace ormelune
