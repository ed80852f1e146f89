#include "reports/barcode.h"

#include <zint.h>

#include <QHash>

namespace reports {

namespace {

// zint draws EAN-8 and EAN-13 as one symbology and chooses by the length of the data; the engine
// keeps them apart, so that each type prints as itself whatever its data.
constexpr int kEan8 = -8, kEan13 = -13;

int symbology(const QString &barType)
{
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
        {QStringLiteral("bccodeean8"), kEan8},
        {QStringLiteral("bccodeean13"), kEan13},
        {QStringLiteral("bccodeupc_a"), BARCODE_UPCA},
        {QStringLiteral("bccodeupc_e0"), BARCODE_UPCE},
        {QStringLiteral("bccodemsi"), BARCODE_MSI_PLESSEY},
        {QStringLiteral("bccodeean128"), BARCODE_GS1_128},
        {QStringLiteral("bccodeean128a"), BARCODE_GS1_128},
        {QStringLiteral("bccodeean128b"), BARCODE_GS1_128},
        {QStringLiteral("bccodeean128c"), BARCODE_GS1_128},
    };
    return types.value(barType.toLower(), 0);
}

// The check digit of an EAN or UPC number (its digits without the check digit).
int eanCheckDigit(const QString &digits)
{
    int sum = 0;
    for (int i = 0; i < digits.size(); ++i) {
        const int d = digits.at(digits.size() - 1 - i).digitValue();
        sum += (i % 2 == 0) ? 3 * d : d;
    }
    return (10 - sum % 10) % 10;
}

// An EAN number as zint takes it: the digits without the check digit, which is verified when given.
bool eanDigits(int type, const QString &data, QString *digits, QString *error)
{
    const QString name = type == kEan8 ? QStringLiteral("EAN-8") : QStringLiteral("EAN-13");
    const int length = type == kEan8 ? 7 : 12;
    for (const QChar c : data)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            *error = QStringLiteral("%1 \"%2\": dozvoljene su samo cifre").arg(name, data);
            return false;
        }
    if (data.size() != length && data.size() != length + 1) {
        *error = QStringLiteral("%1 \"%2\": treba %3 cifara ili %4 s kontrolnom cifrom")
                     .arg(name, data).arg(length).arg(length + 1);
        return false;
    }
    *digits = data.left(length);
    const int check = eanCheckDigit(*digits);
    if (data.size() == length + 1 && data.at(length).digitValue() != check) {
        *error = QStringLiteral("%1 \"%2\": pogrešna kontrolna cifra %3, treba %4")
                     .arg(name, data, data.at(length)).arg(check);
        return false;
    }
    return true;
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
    // No type here holds more than ASCII: zint would encode the bytes of UTF-8, and the bars would
    // not hold the text printed under them.
    for (const QChar c : data)
        if (c.unicode() > 0x7f) {
            out.error = QStringLiteral("znak \"%1\" ne može da se kodira u barkodu").arg(c);
            return out;
        }
    QString input = data;
    if ((type == kEan8 || type == kEan13) && !eanDigits(type, data, &input, &out.error))
        return out;
    zint_symbol *sym = ZBarcode_Create();
    if (!sym) {
        out.error = QStringLiteral("out of memory");
        return out;
    }
    sym->symbology = type == kEan8 || type == kEan13 ? BARCODE_EANX : type;
    sym->show_hrt = 0;
    sym->output_options |= BARCODE_QUIET_ZONES;
    sym->input_mode = (type == BARCODE_GS1_128) ? GS1_MODE : DATA_MODE;
    const QByteArray bytes = input.toLatin1();
    const int rc = ZBarcode_Encode(sym, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                   int(bytes.size()));
    if (rc >= ZINT_ERROR) {
        out.error = QString::fromLatin1(sym->errtxt);
        ZBarcode_Delete(sym);
        return out;
    }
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
    // The text as the bars hold it: with the check digit of EAN and UPC, Code 39's and Codabar's
    // letters in upper case, the zero that makes interleaved 2 of 5 even (zint's own text, without
    // Code 39's start and stop stars). The other types hold the data as it is.
    out.text = input;
    const bool changes = type == kEan8 || type == kEan13 || type == BARCODE_UPCA
                         || type == BARCODE_UPCE || type == BARCODE_CODE39 || type == BARCODE_CODABAR
                         || type == BARCODE_C25INTER || type == BARCODE_GS1_128;
    if (changes) {
        QString hrt = QString::fromLatin1(reinterpret_cast<const char *>(sym->text));
        if (type == BARCODE_CODE39 && hrt.size() >= 2 && hrt.startsWith(QLatin1Char('*'))
            && hrt.endsWith(QLatin1Char('*')))
            hrt = hrt.mid(1, hrt.size() - 2);
        if (!hrt.isEmpty())
            out.text = hrt;
    }
    out.ok = true;
    ZBarcode_Delete(sym);
    return out;
}

} // namespace reports
