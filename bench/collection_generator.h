#pragma once

class SqliteDatabase;

// Fills an open, freshly created Ormelune database with a large collection
// whose texts read like a French grower's records. Deterministic: the same
// sizes give the same rows. Paths are root-relative, covers point at
// existing photo rows, as the program itself writes them.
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
    };

    static void generate(SqliteDatabase &db, const Sizes &sizes);
};
