#pragma once
// Barcodes through zint: the bars of a symbol as rectangles in 0..1 of the symbol's box (quiet zones
// included), so that they can be drawn as vectors at any size.

#include <QRectF>
#include <QString>
#include <QVector>

namespace reports {

struct BarcodeBars
{
    bool ok = false;
    QString error;
    QVector<QRectF> bars;   // x and width in 0..1 of the symbol width, y and height in 0..1
    double modules = 0;     // symbol width in modules (narrow bars), quiet zones included
    QString text;           // human-readable text
};

// barType as templates name it: bcCode39, bcCode39Extended, bcCode128, bcCode128A/B/C,
// bcCode_2_5_interleaved, bcCodeEAN13, bcCodeEAN8, bcCodeUPC_A... Code 128 A and C are drawn with
// zint's automatic code sets (this zint cannot force set A); they read back the same data.
BarcodeBars encodeBarcode(const QString &barType, const QString &data);

} // namespace reports
