#include "models/bonsai.h"

#include "models/row_reader.h"
#include "platform/clock.h"

#include <QDateTime>
#include <limits>

namespace {

// Rows stamped by old versions hold seconds; anything this large is already
// milliseconds (10^10 seconds lies in the year 2286).
constexpr qint64 kSecondsLimit = 10'000'000'000LL;

// Calendar year (local time) of a stored creation time, or none when the
// value cannot be a moment at all.
std::optional<int> creationYear(qint64 createdAt)
{
    qint64 ms = createdAt;
    if (createdAt < kSecondsLimit) {
        if (createdAt < std::numeric_limits<qint64>::min() / 1000)
            return std::nullopt;
        ms = createdAt * 1000;
    }
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(ms);
    if (!moment.isValid())
        return std::nullopt;
    return moment.date().year();
}

} // namespace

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
    std::optional<QString> uuid = r.text("uuid");
    if (uuid && uuid->trimmed().isEmpty())
        uuid.reset();
    return Bonsai(r.anyText("nom"),
                  {.uuid = uuid,
                   .espece = r.text("espece"),
                   .especeType = r.text("espece_type"),
                   .age = r.integer("age"),
                   .diametre = r.numberAsReal("diametre"),
                   .hauteur = r.numberAsReal("hauteur"),
                   .largeur = r.numberAsReal("largeur"),
                   .notes = r.text("notes"),
                   .coverPhotoPath = r.text("cover_photo_path"),
                   .potUuid = r.text("pot_uuid"),
                   .especeUuid = r.text("espece_uuid"),
                   .coverPhotoUuid = r.text("cover_photo_uuid"),
                   .createdAt = r.integer("created_at")});
}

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
    if (__builtin_add_overflow(*m_age, qint64(Clock::now().date().year() - *year), &result))
        return m_age;
    return result;
}

QString Bonsai::toString() const
{
    return RowReader::describe("Bonsai", {{"uuid", m_uuid},
                                          {"nom", m_nom},
                                          {"espece", RowReader::show(m_espece)},
                                          {"age", RowReader::show(m_age)},
                                          {"potUuid", RowReader::show(m_potUuid)}});
}
