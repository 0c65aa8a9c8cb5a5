/*
 * Builds trees from stored rows, writes them back and works out their present age. Rows arrive in
 * two ways: fromMap looks columns up by name, while RowsReader finds their positions once and
 * reuses them for the following rows. Both feed the same build template through a small adapter,
 * ByName or ByPosition, so the reading rules stand in one place. The Field values tie these parts
 * together, as they index both the column names and the positions.
 */
#include "models/bonsai.h"

#include "models/row_reader.h"
#include "platform/clock.h"

#include <QDateTime>
#include <limits>

namespace ormelune {

namespace {

// Rows stamped by old versions hold seconds; anything this large is already
// milliseconds (10^10 seconds lies in the year 2286).
constexpr qint64 kSecondsLimit = 10'000'000'000LL;

// Calendar year (local time) of a stored creation time, or none when the
// value cannot be a moment at all.
std::optional<int> creationYear(qint64 createdAt)
{
    qint64 ms = createdAt;
    // For example 1,700,000,000 is below the limit and is taken as seconds, giving
    // 1,700,000,000,000 ms, in 2023; that larger number, if stored, would be used as it is.
    if (createdAt < kSecondsLimit) {
        // Negative values also count as seconds, and a very low one would overflow when
        // multiplied. The upper side needs no check, as the limit times 1000 fits easily.
        if (createdAt < std::numeric_limits<qint64>::min() / 1000)
            return std::nullopt;
        ms = createdAt * 1000;
    }
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(ms);
    if (!moment.isValid())
        return std::nullopt;
    return moment.date().year();
}

// Used as array indexes, so the values run from 0 without gaps and kFieldCount must stay last.
enum Field
{
    Uuid,
    Nom,
    Espece,
    EspeceType,
    Age,
    Diametre,
    Hauteur,
    Largeur,
    Notes,
    CoverPhotoPath,
    PotUuid,
    EspeceUuid,
    CoverPhotoUuid,
    CreatedAt,
    kFieldCount
};

// Must follow the order of Field, or a value would be read from another column. The compiler does
// not report a missing name: the last entry would simply be null.
constexpr const char *kColumnNames[kFieldCount] = {
    "uuid",    "nom",   "espece",           "espece_type", "age",         "diametre",         "hauteur",
    "largeur", "notes", "cover_photo_path", "pot_uuid",    "espece_uuid", "cover_photo_uuid", "created_at"};

// Must offer the same four calls as ByPosition, because build is compiled against either. It only
// refers to the reader, which has to outlive it.
struct ByName
{
    const RowReader &r;
    std::optional<QString> text(Field f) const { return r.text(kColumnNames[f]); }
    QString anyText(Field f) const { return r.anyText(kColumnNames[f]); }
    std::optional<qint64> integer(Field f) const { return r.integer(kColumnNames[f]); }
    std::optional<double> numberAsReal(Field f) const { return r.numberAsReal(kColumnNames[f]); }
};

// Borrows the columns and the text pool from a RowsReader, so that both carry over from one row to
// the next.
struct ByPosition
{
    const PositionalRowReader &r;
    const std::array<PositionalRowReader::Column, kFieldCount> &columns;
    PositionalRowReader::TextPool &pool;

    std::optional<QString> text(Field f) const
    {
        // Species and their types repeat from tree to tree.
        const bool shared = f == Espece || f == EspeceType || f == EspeceUuid;
        return r.text(columns[f], shared ? &pool : nullptr);
    }
    QString anyText(Field f) const { return r.anyText(columns[f]); }
    std::optional<qint64> integer(Field f) const { return r.integer(columns[f]); }
    std::optional<double> numberAsReal(Field f) const { return r.numberAsReal(columns[f]); }
};

// The one place the rules of a stored tree are read, whichever way its
// columns are reached. A blank uuid gets a fresh one.
template <class Source>
Bonsai build(const Source &s)
{
    // The constructor tests only whether a uuid is present and would keep a blank one as the
    // tree's identity. One that is not blank is kept untrimmed.
    std::optional<QString> uuid = s.text(Uuid);
    if (uuid && uuid->trimmed().isEmpty())
        uuid.reset();
    return Bonsai(s.anyText(Nom),
                  {.uuid = uuid,
                   .espece = s.text(Espece),
                   .especeType = s.text(EspeceType),
                   .age = s.integer(Age),
                   .diametre = s.numberAsReal(Diametre),
                   .hauteur = s.numberAsReal(Hauteur),
                   .largeur = s.numberAsReal(Largeur),
                   .notes = s.text(Notes),
                   .coverPhotoPath = s.text(CoverPhotoPath),
                   .potUuid = s.text(PotUuid),
                   .especeUuid = s.text(EspeceUuid),
                   .coverPhotoUuid = s.text(CoverPhotoUuid),
                   .createdAt = s.integer(CreatedAt)});
}

} // namespace

// A missing uuid is replaced, but a missing creation time stays none; ageActuel then returns the
// age as stored.
Bonsai::Bonsai(QString nom, BonsaiOptions o)
    : m_uuid(o.uuid ? *o.uuid : RowReader::freshUuid()),
      m_nom(std::move(nom)),
      m_espece(std::move(o.espece)),
      m_especeType(std::move(o.especeType)),
      m_age(o.age),
      m_diametre(o.diametre),
      m_hauteur(o.hauteur),
      m_largeur(o.largeur),
      m_notes(std::move(o.notes)),
      m_coverPhotoPath(std::move(o.coverPhotoPath)),
      m_potUuid(std::move(o.potUuid)),
      m_especeUuid(std::move(o.especeUuid)),
      m_coverPhotoUuid(std::move(o.coverPhotoUuid)),
      m_createdAt(o.createdAt)
{
}

Bonsai Bonsai::fromMap(const Row &row)
{
    const RowReader r(row, "bonsai");
    return build(ByName{r});
}

Bonsai::RowsReader::RowsReader()
{
    // Sets the names only; the positions wait for the first row, in read().
    for (int f = 0; f < kFieldCount; ++f)
        m_columns[f] = {kColumnNames[f]};
}

Bonsai Bonsai::RowsReader::read(const StatementRow &row)
{
    // Positions found on the first row serve all later ones, so a reader must be used for rows
    // with one column layout. The flag is set last: if locate throws, the next call tries again.
    if (!m_located) {
        PositionalRowReader::locate(row, m_columns);
        m_located = true;
    }
    const PositionalRowReader r(row, "bonsai");
    return build(ByPosition{r, m_columns, m_pool});
}

// Leaves out `espece_type` and `created_at`: a tree rebuilt from this row alone has neither, and
// so no ageing in ageActuel.
Row Bonsai::toMap() const
{
    return Row{
        {"uuid", m_uuid},
        {"nom", m_nom.trimmed()},
        {"espece", RowReader::trimmedOrNull(m_espece)},
        {"age", RowReader::nullable(m_age)},
        {"diametre", RowReader::nullable(m_diametre)},
        {"hauteur", RowReader::nullable(m_hauteur)},
        {"largeur", RowReader::nullable(m_largeur)},
        {"notes", RowReader::trimmedOrNull(m_notes)},
        {"cover_photo_path", RowReader::nullable(m_coverPhotoPath)},
        {"pot_uuid", RowReader::nullable(m_potUuid)},
        {"espece_uuid", RowReader::nullable(m_especeUuid)},
        {"cover_photo_uuid", RowReader::nullable(m_coverPhotoUuid)},
    };
}

// An unset change keeps the current value, so no field can be cleared this way. The species name
// and its uuid are set separately: passing one leaves the other as it was.
Bonsai Bonsai::copyWith(const BonsaiChanges &c) const
{
    Bonsai copy = *this;
    if (c.coverPhotoPath)
        copy.m_coverPhotoPath = c.coverPhotoPath;
    if (c.coverPhotoUuid)
        copy.m_coverPhotoUuid = c.coverPhotoUuid;
    if (c.espece)
        copy.m_espece = c.espece;
    if (c.especeUuid)
        copy.m_especeUuid = c.especeUuid;
    if (c.potUuid)
        copy.m_potUuid = c.potUuid;
    return copy;
}

// Adds the calendar years since creation to the stored age: 12 years recorded in 2020 give 16 in
// 2024. Months do not count, so a tree entered in December gains a year in January. Without a
// usable creation time, 0 included, the stored age is returned unchanged.
std::optional<qint64> Bonsai::ageActuel() const
{
    if (!m_age)
        return std::nullopt;
    if (!m_createdAt || *m_createdAt == 0)
        return m_age;
    const auto year = creationYear(*m_createdAt);
    if (!year)
        return m_age;
    qint64 result;
    // The stored age has not been limited to a plausible range, and a signed overflow would be
    // undefined; on overflow the stored age is returned instead.
    if (__builtin_add_overflow(*m_age, qint64(Clock::now().date().year() - *year), &result))
        return m_age;
    return result;
}

QString Bonsai::toString() const
{
    return RowReader::describe("Bonsai",
                               {{"uuid", m_uuid},
                                {"nom", m_nom},
                                {"espece", RowReader::show(m_espece)},
                                {"age", RowReader::show(m_age)},
                                {"potUuid", RowReader::show(m_potUuid)}});
}

} // namespace ormelune
