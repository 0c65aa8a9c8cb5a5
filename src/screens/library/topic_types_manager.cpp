/*
 * Shows a scrolling list of themes with buttons to add, rename and delete them, each change being
 * saved through DocumentTopicTypeService. An action first opens a dialog, whose callback later
 * calls the service; an exception there goes to tellFailure and leaves the list as it was. After a
 * successful call, afterChange reads the themes again from the repository, rebuilds the rows and
 * notifies the owner, so the widget's copy is replaced whole and not patched. Deletion then also
 * moves the keyboard focus, since the button that had started it went with its row.
 */
#include "screens/library/topic_types_manager.h"

#include "repositories/document_topic_type_repository.h"
#include "screens/library/articles_look.h"
#include "services/library/document_topic_type_service.h"
#include "storage/text_bounds.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/line_icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/tool_buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace ormelune {

using namespace ArticlesLook;

namespace {

// A name asked in a small dialog; `done` gets the trimmed text, or nothing.
void showLabelDialog(QWidget *context, const QString &title, const QString &initial,
                     std::function<void(std::optional<QString>)> done)
{
    auto *dialog = new OverlayDialog(context);
    dialog->setObjectName(QStringLiteral("topicTypeLabelDialog"));
    dialog->setPlacement(OverlayDialog::Placement::Centered);
    // The panel leaves 32 pixels of the window's width free until it reaches 340: a 360-pixel
    // window gives 328, a 500-pixel one gives 340.
    dialog->setPanelSizer([](QSize window) { return QSize(qMin(340, window.width() - 32), 170); });
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(20, 16, 20, 12);
    auto *heading = new QLabel(title, dialog->panel());
    AppTheme::setRole(heading, AppTheme::Role::CardTitle);
    layout->addWidget(heading);
    auto *field = new BoundedLineEdit(QStringLiteral("Nom du thème"),
                                      TextBounds::of(QStringLiteral("document_topic_types"), QStringLiteral("label")),
                                      dialog->panel());
    field->setStoredText(initial);
    field->setObjectName(QStringLiteral("topicTypeLabelField"));
    field->setPlaceholderText(QStringLiteral("Nom du thème"));
    layout->addWidget(field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Annuler"), dialog->panel());
    cancel->setFlat(true);
    auto *ok = new QPushButton(QStringLiteral("OK"), dialog->panel());
    ok->setObjectName(QStringLiteral("topicTypeLabelOk"));
    dialog->setSaveAction(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // Shared by the two lambdas below, and empty until OK is pressed. Cancelling therefore hands
    // `done` an empty optional, while OK on a blank field hands it an empty string; callers have
    // to check for both.
    auto answer = std::make_shared<std::optional<QString>>();
    auto accept = [dialog, field, answer] {
        *answer = field->value().trimmed();
        dialog->accept();
    };
    QObject::connect(ok, &QPushButton::clicked, dialog, accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // With `context` as the receiver, Qt drops this connection if that widget is destroyed first,
    // and `done` is then not run.
    QObject::connect(dialog, &QDialog::finished, context, [answer, done](int) { done(*answer); });
    dialog->open();
    field->setFocus();
}

} // namespace

TopicTypesManager::TopicTypesManager(QList<DocumentTopicType> types, std::function<void()> changed, QWidget *parent)
    : QWidget(parent), m_types(std::move(types)), m_changed(std::move(changed))
{
    setObjectName(QStringLiteral("topicTypesManager"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);
    auto *add = ToolButtons::iconButton(QStringLiteral("addTopicType"), LineIcons::plus(AppTheme::secondary),
                                        QStringLiteral("Ajouter un thème"), this, 18);
    connect(add, &QToolButton::clicked, this, [this] { addType(); });
    QIcon label = LineIcons::pencil(AppTheme::secondary);
    layout->addWidget(sheetHeader(label, QStringLiteral("Thèmes d’articles"), add, this));
    layout->addWidget(divider(this));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // The same 360 cap as in wantedHeight(), which counts 40 per theme: nine themes reach it, and
    // beyond that the list scrolls.
    m_scroll->setMaximumHeight(360);
    m_scroll->viewport()->setStyleSheet(QStringLiteral("background: white;"));
    layout->addWidget(m_scroll);
    rebuild();
}

// Builds a fresh content widget from m_types instead of updating rows. Object names carry the row
// index, so they are renumbered from 0 each time; focusLater relies on this to find a row's
// buttons.
void TopicTypesManager::rebuild()
{
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(16, 4, 8, 4);
    list->setSpacing(0);
    if (m_types.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("Aucun thème."), content);
        none->setObjectName(QStringLiteral("noTopicType"));
        AppTheme::setRole(none, AppTheme::Role::Hint);
        list->addWidget(none);
    }
    for (int i = 0; i < m_types.size(); ++i) {
        // A copy, which the click handlers below capture by value: m_types is replaced by
        // afterChange, so a reference into it could not be kept.
        const DocumentTopicType type = m_types.at(i);
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(type.label(), content);
        label->setObjectName(QStringLiteral("topicTypeLabel_%1").arg(i));
        // Theme names are typed by the user; without this, QLabel would guess the format and could
        // render markup in a name.
        label->setTextFormat(Qt::PlainText);
        row->addWidget(label, 1);
        auto *rename = ToolButtons::iconButton(QStringLiteral("renameTopicType_%1").arg(i), LineIcons::pencil(kGrey),
                                               QStringLiteral("Renommer"), content, 18);
        auto *remove =
            ToolButtons::iconButton(QStringLiteral("deleteTopicType_%1").arg(i),
                                    LineIcons::dustbin(AppTheme::errorLight), QStringLiteral("Supprimer"), content, 18);
        connect(rename, &QToolButton::clicked, this, [this, type] { renameType(type); });
        connect(remove, &QToolButton::clicked, this, [this, type] { deleteType(type); });
        row->addWidget(rename);
        row->addWidget(remove);
        list->addLayout(row);
    }
    list->addStretch(1);
    // The scroll area takes ownership of the new content and deletes the previous one, along with
    // its buttons and their connections.
    m_scroll->setWidget(content);
}

void TopicTypesManager::afterChange()
{
    // m_types is assigned only once fetchAll has returned. If it throws, the former themes and
    // rows stay, and m_changed is not called.
    try {
        m_types = DocumentTopicTypeRepository::instance().fetchAll();
    } catch (const std::exception &e) {
        LOG_CONSOLE(Critical, QStringLiteral("❌ Thèmes : ") + errorText(e));
        return;
    }
    rebuild();
    // Called last, so that an owner asking for wantedHeight() here gets the height for the new
    // list: three themes give 70 + 120 = 190.
    m_changed();
}

void TopicTypesManager::addType()
{
    // The dialog answers after this method has returned, so the callback checks through the
    // QPointer that the manager still exists.
    QPointer<TopicTypesManager> self(this);
    showLabelDialog(this, QStringLiteral("Nouveau thème"), {}, [self](std::optional<QString> label) {
        // Cancelling and a name that is blank after trimming both end here without a message.
        if (!self || !label || label->isEmpty())
            return;
        try {
            // The second argument is the number of themes at the time of the answer, not when the
            // dialog was opened.
            DocumentTopicTypeService::addTopicType(*label, self->m_types.size());
        } catch (const std::exception &e) {
            tellFailure(self,
                        {.told = QStringLiteral("Le thème n’a pas pu être ajouté : "),
                         .logged = QStringLiteral("❌ Ajout thème : ")},
                        e);
            return;
        }
        self->afterChange();
    });
}

void TopicTypesManager::renameType(const DocumentTopicType &type)
{
    QPointer<TopicTypesManager> self(this);
    showLabelDialog(this, QStringLiteral("Renommer"), type.label(), [self, type](std::optional<QString> label) {
        // An unchanged name is dropped too, so pressing OK straight away causes no write and no
        // reload. The comparison is with the label captured when the dialog opened.
        if (!self || !label || label->isEmpty() || *label == type.label())
            return;
        try {
            DocumentTopicTypeService::renameTopicType(type, *label);
        } catch (const std::exception &e) {
            tellFailure(self,
                        {.told = QStringLiteral("Le thème n’a pas pu être renommé : "),
                         .logged = QStringLiteral("❌ Renommage thème : ")},
                        e);
            return;
        }
        self->afterChange();
    });
}

void TopicTypesManager::deleteType(const DocumentTopicType &type)
{
    ConfirmDialog::confirm(
        this,
        ConfirmDialog::deletion(QStringLiteral("Supprimer ce thème ?"),
                                QStringLiteral("« %1 »\nLes articles liés perdront leur thème mais ne seront pas "
                                               "supprimés.")
                                    .arg(type.label())),
        [this, type] { deleteTypeConfirmed(type); });
}

void TopicTypesManager::deleteTypeConfirmed(const DocumentTopicType &type)
{
    // The row is looked up by uuid before the deletion, because afterChange replaces m_types. With
    // three themes, deleting row 1 sends the focus to renameTopicType_1, the former row 2.
    // Deleting row 2 finds no renameTopicType_2 and falls back to deleteTopicType_1. Deleting a
    // sole theme leaves neither, and the add button gets the focus.
    qsizetype at = 0;
    while (at < m_types.size() && m_types.at(at).uuid() != type.uuid())
        ++at;
    try {
        DocumentTopicTypeService::deleteTopicType(type.uuid());
    } catch (const std::exception &e) {
        tellFailure(this,
                    {.told = QStringLiteral("Le thème n’a pas pu être supprimé : "),
                     .action = FailedAction::Delete,
                     .logged = QStringLiteral("❌ Suppression thème : ")},
                    e);
        return;
    }
    afterChange();
    // The row gone, the keyboard goes on to the next one in reading order
    // (now in its place), else to the row before, never to the top.
    focusLater({QStringLiteral("renameTopicType_%1").arg(at), QStringLiteral("deleteTopicType_%1").arg(at - 1),
                QStringLiteral("addTopicType")});
}

void TopicTypesManager::focusLater(const QStringList &names)
{
    QTimer::singleShot(0, this, [self = QPointer<TopicTypesManager>(this), names] {
        if (!self)
            return;
        for (const QString &name : names)
            if (auto *control = self->findChild<QWidget *>(name); control && control->isVisible()) {
                control->setFocus(Qt::OtherFocusReason);
                return;
            }
    });
}

} // namespace ormelune
