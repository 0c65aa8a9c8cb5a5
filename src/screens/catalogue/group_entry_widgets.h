#pragma once

#include "widgets/app_theme.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace ormelune {

// What the group entry screen and its pending-day cards share: their
// colours and words, plain labels, clickable lines and the trees' avatars.
namespace GroupEntryWidgets {

inline const QColor kGrey = AppTheme::textMuted;
inline const QColor kLightGrey = AppTheme::divider;
inline const QColor kOrange = AppTheme::warning;
inline const QColor kTeal = AppTheme::tealMedium;

QString colourStyle(const QColor &c);
// A plain-text label with an optional style sheet.
QLabel *plain(const QString &text, QWidget *parent, const QString &style = {});
// Round picture of 32 px: the cover when there is one, else a letter.
QWidget *avatar(const std::optional<QString> &coverPath, const QString &letter, QWidget *parent);

// A line that reacts to a click anywhere on it.
class ClickRow : public QWidget
{
public:
    explicit ClickRow(QWidget *parent);
    void setOnClick(std::function<void()> onClick) { m_onClick = std::move(onClick); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onClick;
};

} // namespace GroupEntryWidgets

} // namespace ormelune
