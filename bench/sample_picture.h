#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

namespace ormelune {

// A JPEG of `w` × `h` that looks like a tree's photo (a sky and foliage),
// different for each `index` and the same from run to run.
inline QByteArray samplePicture(int index, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor::fromHsv((index * 37) % 360, 90, 230));
    sky.setColorAt(1, QColor(0x4D, 0x60, 0x4B));
    p.fillRect(image.rect(), sky);
    QRandomGenerator rng(index);
    for (int i = 0; i < 400; ++i) {
        p.setBrush(QColor::fromHsv(rng.bounded(60, 140), 160, rng.bounded(80, 220)));
        p.setPen(Qt::NoPen);
        const int r = rng.bounded(w / 60, w / 12);
        p.drawEllipse(QPoint(rng.bounded(w), rng.bounded(h / 2, h)), r, r);
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

} // namespace ormelune
