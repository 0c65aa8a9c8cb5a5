#pragma once

#include <QFrame>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace ormelune {

// A block of the reminder list whose head shows or hides its content.
// Highlighted, it is tinted green inside a thin green border.
class Expander : public QFrame
{
public:
    Expander(const QString &name, bool open, QWidget *parent);

    QVBoxLayout *head() const { return m_head; }
    QVBoxLayout *content() const { return m_content; }
    QWidget *header() const { return m_header; }
    bool isOpen() const { return !m_body->isHidden(); }
    // The content is built the first time the block opens: a long list of
    // closed blocks costs only their heads.
    void setFiller(std::function<void(QVBoxLayout *)> fill);
    void setOpen(bool open);
    void setHighlighted(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fillOnce();

    std::function<void(QVBoxLayout *)> m_filler;
    QWidget *m_header = nullptr;
    QVBoxLayout *m_head = nullptr;
    QLabel *m_chevron = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_content = nullptr;
    bool m_highlighted = false;
};

} // namespace ormelune
