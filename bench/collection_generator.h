#pragma once

#include <QString>

namespace ormelune {

class SqliteDatabase;

// Fills an open, freshly created Ormelune database with a large collection
// whose texts read like a French grower's records: species with their
// pictures, pots with covers, trees with covers and faces, works with their
// photos, and the substrate mixes of repotting ("auto") works with each
// tree's current substrate. Deterministic: the same sizes give the same rows.
// Paths are root-relative, covers point at existing photo rows, as the
// program itself writes them.
class CollectionGenerator
{
public:
    struct Sizes
    {
        int especes = 500;
        int bonsais = 2000;
        int pots = 600;
        int travaux = 100000;
        int photos = 200000;
        // Every n-th work keeps its pictures in a folder named the older
        // way, after its tree and its task (travail_<uuid>_<tree>_<task>),
        // as collections made by earlier versions do; 0 for none.
        int olderWorkFolderEvery = 0;
        // The seed of every random draw (a tree's species and sizes, a
        // work's task and date): another seed gives another collection of
        // the same shape, for figures measured on data a benchmark was not
        // tuned on.
        quint32 seed = 20260315;
        // The first tree takes this many of the works, the others sharing
        // the rest in turn: the one tree with hundreds of works a grower
        // keeps. 0: every tree takes its turn alike.
        int worksOnFirstTree = 0;
    };

    static void generate(SqliteDatabase &db, const Sizes &sizes);

    // Puts a small real JPEG file at every photo path of the database under
    // `root` (hard links to a few picture files, so that a large collection
    // costs little disk). Returns the number of files written.
    static int writePictureFiles(SqliteDatabase &db, const QString &root);
};

} // namespace ormelune
