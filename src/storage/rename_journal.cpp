/*
 * Keeps a JSON journal of picture moves so that renames left unfinished can be found again. An
 * Intent stands for one folder rename on its thread: record or cover writes its entry, cover adds
 * the moves it does not know yet, and complete takes the entry out. Each change is made on a copy
 * of the list, written to disk whole, and only then adopted in memory, so a failed write leaves
 * the shared state as it was. One mutex guards that state, which is reread when the data root
 * changes or when pending is called.
 */
#include "storage/rename_journal.h"

#include "storage/app_paths.h"
#include "storage/safe_file.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/seam.h"
#include "utils/unmarked_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ormelune {

namespace {

using Json = nlohmann::ordered_json;

// Every move of one entry by its source and by its target, so that a move
// inside a covered folder, or the way back, is found by walking up its path.
struct Coverage
{
    QHash<QString, QString> forward;
    QHash<QString, QString> backward;

    void add(const RenameJournal::Move &m)
    {
        forward.insert(m.from, m.to);
        backward.insert(m.to, m.from);
    }
    static bool within(const QHash<QString, QString> &map, const QString &from, const QString &to)
    {
        // With "photos/a" → "photos/b" recorded, "photos/a/1.jpg" → "photos/b/1.jpg" is not found
        // directly; the probe is cut to "photos/a", and its target plus the remaining "/1.jpg"
        // equals the wanted path. A hit with another target does not end the search: the parents
        // are still tried.
        QString probe = from;
        for (;;) {
            const auto it = map.constFind(probe);
            if (it != map.constEnd() && it.value() + from.mid(probe.size()) == to)
                return true;
            const qsizetype slash = probe.lastIndexOf(QLatin1Char('/'));
            // Ends the walk at the first path component, or at the leading slash of an absolute
            // path.
            if (slash <= 0)
                return false;
            probe.truncate(slash);
        }
    }
    bool covers(const RenameJournal::Move &m) const
    {
        return within(forward, m.from, m.to) || within(backward, m.from, m.to);
    }
};

// The journal as last read or written, shared by all threads. load and writeWhole expect the mutex
// to be held. It is not recursive, so code holding it must not call record, cover, pending or
// remove.
struct State
{
    QMutex mutex;
    // The file the entries came from; a different path tells load that the data root has changed.
    QString loadedPath;
    QList<RenameJournal::Entry> entries;
    QHash<QString, Coverage> coverage; // by entry id
};

ORMELUNE_SEAM(CheckpointHook, void(const QString &step));
ORMELUNE_SEAM(WriteFailures, int);

State &state()
{
    static State s;
    return s;
}

// The innermost live Intent of this thread. Being per thread, it keeps cover from adding moves to
// a rename that runs on another one.
thread_local RenameJournal::Intent *t_current = nullptr;

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString relForm(const QString &path)
{
    // Coverage compares paths as plain text, so "a//b" and "a/./b" must first become the same key.
    return AppPaths::toRelPath(QDir::cleanPath(path));
}

std::string utf8(const QString &s)
{
    return s.toStdString();
}
QString text(const Json &j, const char *key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        throw std::runtime_error(std::string("champ « ") + key + " » absent");
    return QString::fromStdString(it->get<std::string>());
}

QByteArray serialise(const QList<RenameJournal::Entry> &entries)
{
    Json list = Json::array();
    for (const RenameJournal::Entry &e : entries) {
        Json moves = Json::array();
        for (const RenameJournal::Move &m : e.moves)
            moves.push_back(Json::array({utf8(m.from), utf8(m.to)}));
        list.push_back(Json{{"id", utf8(e.id)},
                            {"kind", utf8(e.kind)},
                            {"uuid", utf8(e.uuid)},
                            {"old", utf8(e.oldFolder)},
                            {"new", utf8(e.newFolder)},
                            {"moves", moves}});
    }
    const Json doc{{"version", 1}, {"renames", list}};
    return QByteArray::fromStdString(doc.dump(1));
}

QList<RenameJournal::Entry> parse(const QByteArray &bytes)
{
    // Parsing is all or nothing: one malformed entry throws, and load then sets the whole file
    // aside instead of keeping half a journal.
    const Json doc = Json::parse(bytes.toStdString());
    if (!doc.is_object() || !doc.contains("renames") || !doc["renames"].is_array())
        throw std::runtime_error("liste « renames » absente");
    QList<RenameJournal::Entry> out;
    for (const Json &e : doc["renames"]) {
        if (!e.is_object())
            throw std::runtime_error("entrée illisible");
        RenameJournal::Entry entry;
        entry.id = text(e, "id");
        entry.kind = text(e, "kind");
        entry.uuid = text(e, "uuid");
        entry.oldFolder = text(e, "old");
        entry.newFolder = text(e, "new");
        const auto moves = e.find("moves");
        if (moves == e.end() || !moves->is_array())
            throw std::runtime_error("liste « moves » absente");
        for (const Json &m : *moves) {
            if (!m.is_array() || m.size() != 2 || !m[0].is_string() || !m[1].is_string())
                throw std::runtime_error("déplacement illisible");
            entry.moves.append(
                {QString::fromStdString(m[0].get<std::string>()), QString::fromStdString(m[1].get<std::string>())});
        }
        out.append(entry);
    }
    return out;
}

// The whole journal, replaced in one rename once every byte is on the disk.
void writeWhole(State &s, const QString &path, const QList<RenameJournal::Entry> &entries)
{
    const auto fail = [&path](const QString &reason) {
        return AppError::forGrower(
            QStringLiteral("Le journal des déplacements de photos « %1 » n’a pas pu être écrit : %2")
                .arg(path, reason));
    };
    if (WriteFailures::takeOne())
        throw fail(QStringLiteral("disque plein"));
    try {
        // An empty journal is the absence of the file. The folder is synced after the removal, so
        // that a power cut does not bring old entries back.
        if (entries.isEmpty()) {
            SafeFile::removeFileWithin(path, QFileInfo(path).absolutePath());
            SafeFile::syncFolder(QFileInfo(path).absolutePath());
        } else {
            SafeFile::write(path, serialise(entries));
        }
    } catch (const AppError &e) {
        throw fail(unmarkedErrorText(e));
    }
}

void setAside(const QString &path, const QString &reason)
{
    QString aside;
    bool moved = false;
    try {
        // Earlier files set aside are never replaced: ".illisible" is tried first, then
        // ".illisible_1" up to ".illisible_999". Moving the file away also keeps the next write
        // from overwriting its content.
        for (int n = 0; !moved && n < 1000; ++n) {
            aside = path + (n == 0 ? QStringLiteral(".illisible") : QStringLiteral(".illisible_%1").arg(n));
            moved = SafeFile::renameWithoutReplacing(path, aside);
        }
    } catch (const AppError &) {
        moved = false;
    }
    LOG_CONSOLE(
        Warning,
        QStringLiteral("⚠️ [Photos] Journal des déplacements illisible (%1) : %2")
            .arg(reason, moved ? QStringLiteral("mis de côté sous ") + aside : QStringLiteral("laissé en place")));
}

// Entries of the current root's journal, read from the disk when `reread`
// or when the root changed since the last read.
void load(State &s, bool reread)
{
    const QString path = RenameJournal::filePath();
    if (!reread && s.loadedPath == path)
        return;
    // Noted before reading, so a missing file also counts as loaded, with no entries. Clearing
    // both containers keeps entries of a previous root from being written into this one's journal.
    s.loadedPath = path;
    s.entries.clear();
    s.coverage.clear();
    QFile f(path);
    if (!f.exists())
        return;
    try {
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(f.errorString().toStdString());
        s.entries = parse(f.readAll());
    } catch (const std::exception &e) {
        // Closed before setAside renames it, as Windows generally refuses to rename an open file.
        f.close();
        s.entries.clear();
        setAside(path, QString::fromUtf8(e.what()));
        return;
    }
    // Coverage is not stored in the file; it is rebuilt here from the moves.
    for (const RenameJournal::Entry &e : std::as_const(s.entries))
        for (const RenameJournal::Move &m : e.moves)
            s.coverage[e.id].add(m);
}

} // namespace

RenameJournal::Intent::Intent(QString kind, QString uuid, QString oldFolder, QString newFolder)
{
    m_entry.id = newId();
    m_entry.kind = std::move(kind);
    m_entry.uuid = std::move(uuid);
    m_entry.oldFolder = std::move(oldFolder);
    m_entry.newFolder = std::move(newFolder);
    // Intents nest like a stack: the outer one is current again once this one is destroyed. They
    // must therefore end in reverse order, on the thread that created them.
    m_outer = t_current;
    t_current = this;
}

RenameJournal::Intent::~Intent()
{
    // Only the thread's pointer is restored. An entry already written stays in the journal unless
    // complete removed it, which is how an interrupted rename is found later.
    if (t_current == this)
        t_current = m_outer;
}

void RenameJournal::Intent::record()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    load(s, false);
    // An entry already written, by an earlier record or by cover, is not added twice.
    if (m_written)
        return;
    QList<Entry> entries = s.entries;
    Entry entry = m_entry;
    entry.moves.clear();
    entries.append(entry);
    writeWhole(s, s.loadedPath, entries);
    s.entries = entries;
    m_written = true;
    // Unlocked before the checkpoint, since a hook that calls back into the journal would
    // otherwise deadlock.
    lock.unlock();
    checkpoint(QStringLiteral("journal"));
}

void RenameJournal::Intent::complete()
{
    m_done = true;
    if (!m_written)
        return;
    try {
        // If this throws, m_written stays true and a later call would try the removal again.
        RenameJournal::remove(m_entry.id);
        m_written = false;
    } catch (const std::exception &e) {
        // The next start finds the entry and checks again: no harm done.
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ [Photos] Journal des déplacements non mis à jour : ") + errorText(e));
    }
}

QString RenameJournal::fileName()
{
    return QStringLiteral("renommages_photos.json");
}

QString RenameJournal::filePath()
{
    return AppPaths::getRoot() + QLatin1Char('/') + fileName();
}

void RenameJournal::cover(const QList<Move> &moves)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    load(s, false);
    Intent *intent = t_current;
    // Without an Intent, the moves get an entry of their own under a fresh id, which stays until
    // remove is called with that id.
    const QString id = intent ? intent->m_entry.id : newId();
    const Coverage known = s.coverage.value(id);
    QList<Move> added;
    // Grows within the loop, so repeats in the same call are dropped too: after "a" → "b", "a/x" →
    // "b/x" adds nothing. In the reverse order both are recorded.
    Coverage adding = known;
    for (const Move &m : moves) {
        const Move rel{relForm(m.from), relForm(m.to)};
        if (adding.covers(rel))
            continue;
        added.append(rel);
        adding.add(rel);
    }
    if (added.isEmpty())
        return;
    QList<Entry> entries = s.entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&id](const Entry &e) { return e.id == id; });
    // No entry exists yet unless record or an earlier cover wrote it; otherwise the new moves join
    // the existing one.
    if (it == entries.end()) {
        Entry e = intent ? intent->m_entry : Entry{id, {}, {}, {}, {}, {}};
        e.moves.clear();
        entries.append(e);
        // Appending may reallocate the list, so the iterator is taken afresh.
        it = entries.end() - 1;
    }
    it->moves.append(added);
    try {
        writeWhole(s, s.loadedPath, entries);
    } catch (const AppError &e) {
        // The added words hold only if callers cover their moves before making them, and stop when
        // this throws.
        throw AppError(e.reason() + QStringLiteral(" ; aucune photo n’a été déplacée."), e.audience());
    }
    s.entries = entries;
    s.coverage.insert(id, adding);
    // Tells complete that there is an entry to remove, and makes a later record return at once.
    if (intent)
        intent->m_written = true;
    lock.unlock();
    checkpoint(QStringLiteral("journal"));
}

QList<RenameJournal::Entry> RenameJournal::pending()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    // Reads the file again, so the answer reflects the disk and not what memory held.
    load(s, true);
    return s.entries;
}

void RenameJournal::remove(const QString &id)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    load(s, false);
    QList<Entry> entries = s.entries;
    const auto removed = entries.removeIf([&id](const Entry &e) { return e.id == id; });
    // An unknown id leaves the file untouched, so removing the same entry twice does no harm.
    if (removed == 0)
        return;
    writeWhole(s, s.loadedPath, entries);
    s.entries = entries;
    s.coverage.remove(id);
}

void RenameJournal::checkpoint(const QString &step)
{
    CheckpointHook::reached(step);
}

void RenameJournal::setCheckpointHookForTesting(std::function<void(const QString &)> hook)
{
    CheckpointHook::set(std::move(hook));
}

void RenameJournal::injectWriteFailureForTesting(int count)
{
    WriteFailures::set(count);
}

} // namespace ormelune
