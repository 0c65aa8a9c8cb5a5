#pragma once

#include "widgets/screen_page.h"

// A titled page standing in for a screen that is not built yet: its title in
// the app bar, a short French notice in the body, and the back button. Each
// real screen replaces its stand-in where the stand-in is pushed (one call
// site per screen).
//
// Usage: Navigator::of(this)->push(new StandInPage(QStringLiteral("Fiches espèces"), "especesScreen"));
class StandInPage : public ScreenPage
{
    Q_OBJECT

public:
    // `name` becomes the page's objectName, so tests find which screen was opened.
    StandInPage(const QString &title, const QString &name, QWidget *parent = nullptr);
};
