#pragma once

#include "widgets/screen_page.h"

// Where the collection is stored. Shows the current data root until moving
// the collection is possible from here.
class StorageLocationScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit StorageLocationScreen(QWidget *parent = nullptr);
};
