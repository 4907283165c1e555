#pragma once
// The option values: what the options record (Options.cds) keeps and the "Options" page
// edits, as one plain value, and its conversion to and from the record.

#include "store/Layouts.h"

#include <QRgb>
#include <QString>
#include <bitset>

// The colours of the planner's items and of new schedule records.
struct TScheduleColors {
    QRgb TitleFill = 0xFF000000;
    QRgb TitleFont = 0xFFFFFFFF;
    QRgb ItemFill = 0xFF000000;
    QRgb ItemFont = 0xFFFFFFFF;
    bool operator==(const TScheduleColors &) const = default;
};

// Each value starts as a start without an options record has it.
struct TOptionValues {
    // The grid colour until the user picks one: the grids show their style's text colour.
    static constexpr QRgb UnpickedGridColor = 0xFF000000;

    QString STYLE_NAME = QStringLiteral("Air.Style");
    bool HGRIDLINES_FLG = false;
    bool VGRIDLINES_FLG = false;
    int WINLEFT = 50;
    int WINTOP = 50;
    int WINHEIGHT = 788;
    int WINWIDTH = 839;
    QString IPUSER_NAME;   // LAN display name
    TScheduleColors ScheduleColors;
    QRgb GRID_FONT_COLOR = UnpickedGridColor;
    bool SHOWBANDS_FLG = true;
    int FRMLTRADDRID = 0;   // contact of the letters' return address
    bool QUICKSTART_FLG = true;
    int MULTPLYFONT = 4;   // printout font multiplier; the page edits it, the record does not keep it

    bool operator==(const TOptionValues &) const = default;
};

// A colour as a colour field of a table keeps it.
inline qint64 StoredColor(QRgb c) { return static_cast<qint64>(static_cast<quint32>(c)); }

// Writes the colours into the schedule record being edited or appended.
void WriteScheduleColors(const TScheduleColors &c, TClientTable &schedule);

namespace optionrecord {

using Read = std::bitset<layouts::OptionField::Count>;

// The values of the options table's current record over o: a field left empty keeps o's
// value. Returns the fields that were read.
Read ReadCurrent(TClientTable &t, TOptionValues &o);
// Writes o into the record being edited or appended.
void WriteCurrent(const TOptionValues &o, TClientTable &t);

}   // namespace optionrecord
