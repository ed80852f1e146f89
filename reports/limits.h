#pragma once
// What a template or a data file may ask of the engine. Beyond these the engine still gives output:
// it shortens, cuts or prints an error value, and says so in the report's warnings.

#include <QtGlobal>

namespace reports::limits {

// Template and data files read at all.
constexpr qint64 kMaxTemplateBytes = 32 * 1024 * 1024;
constexpr qint64 kMaxDataBytes = 32 * 1024 * 1024;

// Attributes of one element: the XML reader checks each against all before it, so an element with
// very many costs their square.
constexpr int kMaxAttributes = 1'000;
// Characters a template holds once its entities are expanded.
constexpr qint64 kMaxExpandedTemplateChars = kMaxTemplateBytes;

// Expressions: levels of parentheses, function calls, unary operators and chained binary operators.
// The parser and the evaluator recurse once per level.
constexpr int kMaxNesting = 256;
// Expression steps of one prepare (every operator, value and function call is a step).
constexpr qint64 kMaxEvaluationSteps = 200'000'000;

// Digits after the decimal point in a number format; integer digits a mask may force with zeros.
constexpr int kMaxPrecision = 20;
constexpr int kMaxIntegerDigits = 40;

// Rows a data band without a data set prints (RowCount).
constexpr int kMaxGeneratedRows = 10'000;
// A prepared report: pages, placed objects and characters of text in all.
constexpr int kMaxPages = 10'000;
constexpr qint64 kMaxItems = 1'000'000;
constexpr qint64 kMaxTextChars = 64 * 1024 * 1024;

// Characters one memo draws at most (besides what its box can show at all).
constexpr qint64 kMaxDrawnChars = 1'000'000;

// Geometry: sizes and positions in 96-dpi pixels, paper in mm, font height in pixels.
constexpr double kMaxCoordinate = 100'000;
constexpr double kMinPaperMm = 1, kMaxPaperMm = 5'000;
constexpr double kMaxFontHeight = 1'000;
constexpr double kMaxZoom = 100;

// Warnings kept per prepare; the same warning is kept once.
constexpr int kMaxWarnings = 200;

} // namespace reports::limits
