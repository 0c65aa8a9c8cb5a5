#pragma once

#include <functional>

class QWidget;

namespace ormelune {

// Once a work of a type with a substrate is done: "Souhaitez-vous saisir le
// substrat utilisé pour ce travail ?". Returns at once; "Oui" runs `enter`,
// "Plus tard" runs `later`, both only while `page` is still there. When
// another question is already open over the page, `later` runs at once.
void askToEnterSubstrat(QWidget *page, std::function<void()> enter, std::function<void()> later = {});

} // namespace ormelune
