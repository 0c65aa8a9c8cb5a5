#pragma once

#include "widgets/screen_page.h"

// The settings hub. For now it leads to the substrates, the task types, the
// reminder list and the storage location; when the storage page reports a
// change, this page reports one too on its way back.
class ReglagesScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit ReglagesScreen(QWidget *parent = nullptr);
};
