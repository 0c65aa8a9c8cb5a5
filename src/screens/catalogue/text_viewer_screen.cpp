/*
 * Fills a page with one read-only text. The constructor does all the work: the text arrives
 * complete, goes into a plain text editor and takes the whole body of the page.
 */
#include "screens/catalogue/text_viewer_screen.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace ormelune {

TextViewerScreen::TextViewerScreen(const QString &title, const QString &content, QWidget *parent)
    : ScreenPage(title, parent)
{
    setObjectName(QStringLiteral("textViewerScreen"));
    auto *text = new QPlainTextEdit(body());
    text->setObjectName(QStringLiteral("textViewerContent"));
    text->setReadOnly(true);
    // Comes after setReadOnly, which sets interaction flags of its own and would overwrite these.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setPlainText(content);
    text->setStyleSheet(QStringLiteral("QPlainTextEdit { border: none; border-radius: 0; padding: 12px; }"));
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text);
}

} // namespace ormelune
