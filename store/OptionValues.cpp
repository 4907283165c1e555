/*
 * Copies option values between a TOptionValues and the current record of the options table, and
 * writes schedule colours into the current schedule record. Colours are stored as 64-bit integers
 * through StoredColor and read back from their low 32 bits. ReadCurrent changes only values whose
 * field is not null and reports which fields it checked; WriteCurrent sets every field it handles.
 */
#include "store/OptionValues.h"

#include <QtGlobal>
#include <array>

void WriteScheduleColors(const TScheduleColors &c, TClientTable &schedule)
{
    using S = layouts::ScheduleField;
    schedule.Fields(S::TitleBkClr).SetAsLargeInt(StoredColor(c.TitleFill));
    schedule.Fields(S::TitleFntClr).SetAsLargeInt(StoredColor(c.TitleFont));
    schedule.Fields(S::SchdBkClr).SetAsLargeInt(StoredColor(c.ItemFill));
    schedule.Fields(S::SchdFntClr).SetAsLargeInt(StoredColor(c.ItemFont));
}

namespace optionrecord {

namespace {

using O = layouts::OptionField;

// Takes the low 32 bits of the stored 64-bit value as the QRgb; any higher bits are dropped.
QRgb ReadColor(const TField &f) { return static_cast<QRgb>(static_cast<quint32>(f.AsLargeInt() & 0xFFFFFFFF)); }

// The colour fields, in the record's order, and the values they keep.
constexpr int kColorFields[] = {O::SchTitleBkClr, O::SchtitleFntClt, O::SchItmBkClr, O::SchItmFntClr, O::GridFontClr};
// Returns pointers to the five colour values in the same order as kColorFields, so index i pairs a
// field with its value. It is a template so that both a const and a non-const TOptionValues can
// use it.
template <class Values> auto Colors(Values &o)
{
    auto &s = o.ScheduleColors;
    return std::array{&s.TitleFill, &s.TitleFont, &s.ItemFill, &s.ItemFont, &o.GRID_FONT_COLOR};
}

}   // namespace

Read ReadCurrent(TClientTable &t, TOptionValues &o)
{
    Read read;
    // Records in read, for each field it checks, whether the field was not null. Fields that are
    // never checked, such as ID and LastUpdated, are not set here.
    auto has = [&](int field) {
        const bool there = !t.Fields(field).IsNull();
        read[field] = there;
        return there;
    };
    // Kept as stored: a name that is no file name (empty, a path) names no style file.
    if (has(O::Style))
        o.STYLE_NAME = t.Fields(O::Style).AsString().trimmed();
    if (has(O::UseHGrid))
        o.HGRIDLINES_FLG = t.Fields(O::UseHGrid).AsBoolean();
    if (has(O::UseVGrid))
        o.VGRIDLINES_FLG = t.Fields(O::UseVGrid).AsBoolean();
    // A negative left or top position is raised to 0; height and width are taken as stored.
    if (has(O::Left))
        o.WINLEFT = qMax(0, t.Fields(O::Left).AsInteger());
    if (has(O::Top))
        o.WINTOP = qMax(0, t.Fields(O::Top).AsInteger());
    if (has(O::Height))
        o.WINHEIGHT = t.Fields(O::Height).AsInteger();
    if (has(O::Width))
        o.WINWIDTH = t.Fields(O::Width).AsInteger();
    if (has(O::UserID))
        o.IPUSER_NAME = t.Fields(O::UserID).AsString();
    const auto colors = Colors(o);
    for (size_t i = 0; i < colors.size(); ++i) {
        if (has(kColorFields[i]))
            *colors[i] = ReadColor(t.Fields(kColorFields[i]));
    }
    if (has(O::GridBands))
        o.SHOWBANDS_FLG = t.Fields(O::GridBands).AsBoolean();
    // The stored 64-bit value is narrowed to int.
    if (has(O::FmLtrAdrID))
        o.FRMLTRADDRID = static_cast<int>(t.Fields(O::FmLtrAdrID).AsLargeInt());
    if (has(O::QuickStart))
        o.QUICKSTART_FLG = t.Fields(O::QuickStart).AsBoolean();
    return read;
}

// Sets every option field of the current record except ID and LastUpdated, which are not touched
// here.
void WriteCurrent(const TOptionValues &o, TClientTable &t)
{
    t.Fields(O::Style).SetAsString(o.STYLE_NAME);
    t.Fields(O::UseHGrid).SetAsBoolean(o.HGRIDLINES_FLG);
    t.Fields(O::UseVGrid).SetAsBoolean(o.VGRIDLINES_FLG);
    t.Fields(O::Left).SetAsInteger(o.WINLEFT);
    t.Fields(O::Top).SetAsInteger(o.WINTOP);
    t.Fields(O::Height).SetAsInteger(o.WINHEIGHT);
    t.Fields(O::Width).SetAsInteger(o.WINWIDTH);
    t.Fields(O::UserID).SetAsString(o.IPUSER_NAME);
    const auto colors = Colors(o);
    for (size_t i = 0; i < colors.size(); ++i)
        t.Fields(kColorFields[i]).SetAsLargeInt(StoredColor(*colors[i]));
    t.Fields(O::GridBands).SetAsBoolean(o.SHOWBANDS_FLG);
    t.Fields(O::FmLtrAdrID).SetAsLargeInt(o.FRMLTRADDRID);
    t.Fields(O::QuickStart).SetAsBoolean(o.QUICKSTART_FLG);
}

}   // namespace optionrecord
