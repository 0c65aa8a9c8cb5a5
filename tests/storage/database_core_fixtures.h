namespace ormelune {

#pragma once

// Small seed assets for the database tests: a few well-formed entries and
// every kind of faulty one the seeds must skip or survive.
namespace {

const char *kPack = R"({
  "pack_id": " pack_test ",
  "especes": [
    {"uuid": "11111111-1111-4111-8111-111111111111", "nom": "Érable du Japon", "nom_scientifique": "Acer palmatum",
     "type": "feuillu", "description": "Feuillage découpé.", "data_json": {"zone": "mi-ombre", "arrosage": "régulier"}},
    {"uuid": " 22222222-2222-4222-8222-222222222222 ", "nom": " Genévrier ", "data_json": "{\"x\":1}"},
    {"uuid": "11111111-1111-4111-8111-111111111111", "nom": "Doublon d'identifiant"},
    {"uuid": "33333333-3333-4333-8333-333333333333", "nom": "Érable du Japon"},
    {"uuid": "", "nom": "Sans identifiant"},
    42,
    {"uuid": "44444444-4444-4444-8444-444444444444", "nom": "Orme de Chine", "data_json": [1, 2]}
  ]
})";

const char *kTaches = R"({
  "techniques": [
    {"uuid": "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa", "nom": "Rempotage", "couleur": "#795548",
     "categorie": "rempotage", "id": "rempotage", "substrat_mode": "auto"},
    {"uuid": "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb", "nom": "Pincement", "couleur": ""},
    {"uuid": 12345, "nom": "Numérique", "categorie": ""},
    {"uuid": "", "nom": "Vide"},
    "pas un objet"
  ]
})";

} // namespace

} // namespace ormelune
