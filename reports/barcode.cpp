/*
 * Turns a barcode type name and its data into bars that can be drawn at any size, with zint doing
 * the encoding. The name is looked up in a table of zint symbologies, zint encodes the data and
 * lays it out as a vector picture, and the rectangles are copied out as fractions of the picture's
 * size. A failure leaves ok false with the reason in error. The zint symbol lives within one call,
 * so nothing in the result points into zint's memory.
 */
#include "reports/barcode.h"

#include <zint.h>

#include <QHash>

namespace reports {

namespace {

int symbology(const QString &barType)
{
    // Keys are lower case because the lookup lowers the name first. EAN-8 and EAN-13 share one
    // entry value since zint tells them apart by the number of digits.
    static const QHash<QString, int> types = {
        {QStringLiteral("bccode39"), BARCODE_CODE39},
        {QStringLiteral("bccode39extended"), BARCODE_EXCODE39},
        {QStringLiteral("bccode128"), BARCODE_CODE128},
        {QStringLiteral("bccode128a"), BARCODE_CODE128},
        {QStringLiteral("bccode128b"), BARCODE_CODE128B},
        {QStringLiteral("bccode128c"), BARCODE_CODE128},
        {QStringLiteral("bccode_2_5_interleaved"), BARCODE_C25INTER},
        {QStringLiteral("bccode_2_5_industrial"), BARCODE_C25IND},
        {QStringLiteral("bccode_2_5_matrix"), BARCODE_C25STANDARD},
        {QStringLiteral("bccode93"), BARCODE_CODE93},
        {QStringLiteral("bccode93extended"), BARCODE_CODE93},
        {QStringLiteral("bccodecodabar"), BARCODE_CODABAR},
        {QStringLiteral("bccodeean8"), BARCODE_EANX},
        {QStringLiteral("bccodeean13"), BARCODE_EANX},
        {QStringLiteral("bccodeupc_a"), BARCODE_UPCA},
        {QStringLiteral("bccodeupc_e0"), BARCODE_UPCE},
        {QStringLiteral("bccodemsi"), BARCODE_MSI_PLESSEY},
        {QStringLiteral("bccodeean128"), BARCODE_GS1_128},
        {QStringLiteral("bccodeean128a"), BARCODE_GS1_128},
        {QStringLiteral("bccodeean128b"), BARCODE_GS1_128},
        {QStringLiteral("bccodeean128c"), BARCODE_GS1_128},
    };
    // Zint's symbology numbers start at 1, so 0 is free to mean an unknown name.
    return types.value(barType.toLower(), 0);
}

} // namespace

BarcodeBars encodeBarcode(const QString &barType, const QString &data)
{
    BarcodeBars out;
    const int type = symbology(barType);
    if (type == 0) {
        out.error = QStringLiteral("unsupported barcode type %1").arg(barType);
        return out;
    }
    if (data.isEmpty()) {
        out.error = QStringLiteral("empty barcode");
        return out;
    }
    zint_symbol *sym = ZBarcode_Create();
    if (!sym) {
        out.error = QStringLiteral("out of memory");
        return out;
    }
    sym->symbology = type;
    sym->show_hrt = 0;
    sym->output_options |= BARCODE_QUIET_ZONES;
    // GS1 data is written with its application identifiers in square brackets, which zint takes
    // apart in this mode.
    sym->input_mode = (type == BARCODE_GS1_128) ? GS1_MODE : DATA_MODE;
    const QByteArray bytes = type == BARCODE_CODE39 || type == BARCODE_C25INTER ? data.toLatin1()
                                                                                 : data.toUtf8();
    const int rc = ZBarcode_Encode(sym, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                   int(bytes.size()));
    // Codes below ZINT_ERROR are warnings, with which the symbol is still usable. The message has
    // to be copied before the symbol that holds it is deleted.
    if (rc >= ZINT_ERROR) {
        out.error = QString::fromLatin1(sym->errtxt);
        ZBarcode_Delete(sym);
        return out;
    }
    // The size check also protects the divisions below from a zero width or height.
    if (ZBarcode_Buffer_Vector(sym, 0) >= ZINT_ERROR || !sym->vector || sym->vector->width <= 0
        || sym->vector->height <= 0) {
        out.error = QString::fromLatin1(sym->errtxt);
        ZBarcode_Delete(sym);
        return out;
    }
    const double w = sym->vector->width, h = sym->vector->height;
    for (zint_vector_rect *r = sym->vector->rectangles; r; r = r->next) {
        if (r->colour > 0 && r->colour != 7)   // coloured or white boxes are not bars
            continue;
        out.bars.append(QRectF(r->x / w, r->y / h, r->width / w, r->height / h));
    }
    // one vector unit per module at scale 1 in zint's vector output
    out.modules = w / (sym->scale > 0 ? sym->scale : 1.0);
    out.text = data;
    out.ok = true;
    ZBarcode_Delete(sym);
    return out;
}

} // namespace reports
