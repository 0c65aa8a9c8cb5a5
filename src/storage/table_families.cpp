/*
 * Holds three fixed registers describing who writes which database table. Tables lead to families,
 * and families lead to the repository sources that own them; a third list names the service
 * sources that also write tables, each with its reason. The registers are joined by plain text, so
 * a name must be spelled the same in each of them. Nothing here opens the database or reads a
 * source file, and a mismatch is not detected here.
 */
#include "storage/table_families.h"

namespace ormelune {

// Several tables can share a family: travaux_substrat belongs to travail, and the links and steps
// of culture_template belong to culture_template. A family name need not be its table's name, as
// with notifications and reminder or documents and document, so go through familyOf instead of
// using the table name as a family.
const QList<TableFamilies::Table> &TableFamilies::tables()
{
    // A table added to the schema needs a line here, otherwise familyOf returns an empty string
    // for it. Its family must also have an entry in families().
    static const QList<Table> t = {
        {QStringLiteral("bonsai"), QStringLiteral("bonsai")},
        {QStringLiteral("espece"), QStringLiteral("espece")},
        {QStringLiteral("espece_document"), QStringLiteral("espece_document")},
        {QStringLiteral("tache_type"), QStringLiteral("tache_type")},
        {QStringLiteral("travail"), QStringLiteral("travail")},
        // A work's mix lines go with their work.
        {QStringLiteral("travaux_substrat"), QStringLiteral("travail")},
        // Reminders: a work's, a tree's and the grower's own, which belong
        // to no work.
        {QStringLiteral("notifications"), QStringLiteral("reminder")},
        {QStringLiteral("substrat"), QStringLiteral("substrat")},
        {QStringLiteral("pot"), QStringLiteral("pot")},
        {QStringLiteral("photo"), QStringLiteral("photo")},
        {QStringLiteral("pdf_presets"), QStringLiteral("pdf_preset")},
        // Tombstones are written by storage's deletion log, for every family.
        {QStringLiteral("deletion_log"), QStringLiteral("deletion_log")},
        {QStringLiteral("culture_template"), QStringLiteral("culture_template")},
        {QStringLiteral("culture_template_step"), QStringLiteral("culture_template")},
        {QStringLiteral("bonsai_culture_template"), QStringLiteral("culture_template")},
        {QStringLiteral("documents"), QStringLiteral("document")},
        {QStringLiteral("document_topics"), QStringLiteral("document")},
        {QStringLiteral("document_topic_types"), QStringLiteral("document_topic_type")},
    };
    return t;
}

// Gives each family its repository sources, as paths that start at repositories/. A family may
// have several, as travail does with three, or none: deletion_log has an empty list because its
// rows are written by storage, so callers must not assume a first file.
const QList<TableFamilies::Family> &TableFamilies::families()
{
    // Each family named in tables() appears here once. When a repository is split into several
    // sources, the new path joins the family's existing list instead of forming a second entry.
    static const QList<Family> f = {
        {QStringLiteral("bonsai"), {QStringLiteral("repositories/bonsai_repository.cpp")}},
        {QStringLiteral("espece"), {QStringLiteral("repositories/espece_repository.cpp")}},
        {QStringLiteral("espece_document"), {QStringLiteral("repositories/espece_document_repository.cpp")}},
        {QStringLiteral("tache_type"), {QStringLiteral("repositories/tache_type_repository.cpp")}},
        {QStringLiteral("travail"),
         {QStringLiteral("repositories/travail_repository.cpp"),
          QStringLiteral("repositories/travail_repository_mix.cpp"),
          QStringLiteral("repositories/programme_work_ledger.cpp")}},
        {QStringLiteral("reminder"), {QStringLiteral("repositories/reminder_repository.cpp")}},
        {QStringLiteral("substrat"), {QStringLiteral("repositories/substrat_repository.cpp")}},
        {QStringLiteral("pot"), {QStringLiteral("repositories/pot_repository.cpp")}},
        {QStringLiteral("photo"), {QStringLiteral("repositories/photo_repository.cpp")}},
        {QStringLiteral("pdf_preset"), {QStringLiteral("repositories/pdf_preset_repository.cpp")}},
        {QStringLiteral("deletion_log"), {}},
        {QStringLiteral("culture_template"), {QStringLiteral("repositories/culture_template_repository.cpp")}},
        {QStringLiteral("document"),
         {QStringLiteral("repositories/biblio_document_repository.cpp"),
          QStringLiteral("repositories/document_topic_repository.cpp")}},
        {QStringLiteral("document_topic_type"), {QStringLiteral("repositories/document_topic_type_repository.cpp")}},
    };
    return f;
}

// Lists the writers outside the repositories, each with its source path, the tables it touches and
// the reason it may do so. The tables are named by table and not by family, so a caller comparing
// them with families() has to pass them through familyOf first. An entry holding "*" leaves the
// tables unnamed and describes its reach in the reason; "*" is not a table in tables(), so it must
// be handled before any lookup.
const QList<TableFamilies::ServiceWriter> &TableFamilies::serviceWriters()
{
    // A path rewrite follows files that moved on disk: every column that
    // stores a path (storage/stored_path_columns) changes in the transaction
    // of the move, whichever family holds it.
    static const QList<ServiceWriter> w = {
        {QStringLiteral("services/transfer/archive_exporter.cpp"),
         {QStringLiteral("*")},
         QStringLiteral("trims the export's own copy of the collection, never the collection")},
        {QStringLiteral("services/transfer/archive_file_merger.cpp"),
         {QStringLiteral("travail"), QStringLiteral("bonsai"), QStringLiteral("pot"), QStringLiteral("espece"),
          QStringLiteral("photo"), QStringLiteral("espece_document")},
         QStringLiteral("the merge of an archive rewrites the merged rows' paths to the files it placed, in its "
                        "transaction over the attached archive")},
        {QStringLiteral("services/transfer/entity_merge.cpp"),
         {QStringLiteral("*")},
         QStringLiteral("the merge of an archive writes every merged table's rows (notifications and document "
                        "topics included) through the connection's insert and update, the table a parameter of "
                        "the one merge, inside the import's transaction")},
        {QStringLiteral("services/transfer/import_folder_alignment.cpp"),
         {QStringLiteral("photo"), QStringLiteral("travail"), QStringLiteral("bonsai"), QStringLiteral("pot")},
         QStringLiteral("the merge of an archive moves the imported pictures into their owners' folders and "
                        "rewrites their paths with the move")},
        {QStringLiteral("services/transfer/imported_reference_fix.cpp"),
         {QStringLiteral("*")},
         QStringLiteral("the merge of an archive points every reference column at the rows kept by name, one "
                        "statement per column of a fixed list, over a temporary table of the connection")},
        {QStringLiteral("services/transfer/path_rebase.cpp"),
         {QStringLiteral("photo"), QStringLiteral("espece"), QStringLiteral("espece_document"),
          QStringLiteral("documents")},
         QStringLiteral("the merge of an archive rebases the imported stored paths onto this collection's folders, "
                        "inside the import's transaction")},
        {QStringLiteral("services/transfer/import_export_service.cpp"),
         {QStringLiteral("espece_document"), QStringLiteral("document_topics"), QStringLiteral("travail")},
         QStringLiteral("the merge of an archive brings the archive's own copy to this schema before reading it, "
                        "and gives the merged works without a date their creation date, in its transaction")},
        {QStringLiteral("services/audit/audit_fixes.cpp"),
         {QStringLiteral("*")},
         QStringLiteral("the audit's fixes repair rows the repositories refuse to read (orphans, lost covers, broken "
                        "owners), each on the exact rows the audit found")},
        {QStringLiteral("services/audit/photo_folder_relink.cpp"),
         {QStringLiteral("*")},
         QStringLiteral("a path rewrite: relinks the missing stored paths of every path column to the files found "
                        "in the folder")},
        {QStringLiteral("services/photos/photo_rename_recovery.cpp"),
         {QStringLiteral("*")},
         QStringLiteral("a path rewrite: replays an interrupted rename's journal over every path column")},
        {QStringLiteral("services/photos/photo_gathering.cpp"),
         {QStringLiteral("photo"), QStringLiteral("travail"), QStringLiteral("bonsai"), QStringLiteral("pot")},
         QStringLiteral("a path rewrite: gathering the pictures into the photo tree rewrites every stored path to "
                        "them")},
    };
    return w;
}

// Finds the family by walking tables() in order and comparing names exactly, case included. For
// travaux_substrat the first five entries do not match and the sixth gives travail.
QString TableFamilies::familyOf(const QString &table)
{
    for (const Table &entry : tables())
        if (entry.table == table)
            return entry.family;
    // An unknown table gives an empty string, which cannot be confused with a family since none
    // has an empty name. The "*" of serviceWriters() ends here too.
    return {};
}

} // namespace ormelune
