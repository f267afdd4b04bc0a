// The catalogue's three classes, each a constant array whose position 0 is a
// blank entry, so that an entry's position in its array is its code minus the
// class's base code. Driver base names shared by several devices are one
// constant each.
#include "catalogue/catalogue.h"

#include <array>

namespace zuz {

namespace {

// The views point at string literals, which last for the whole program, so an entry copied out of
// an array keeps valid names.
constexpr std::string_view clrmstr = "CLRMSTR";
constexpr std::string_view epsonlqc = "EPSONLQC";
constexpr std::string_view okid92 = "OKID92";
constexpr std::string_view tek4695 = "TEK4695";
constexpr std::string_view diab150 = "DIAB150";
// This name crosses classes: printer 108 uses it as well as plotters 216 to 228 and 243 to 252. A
// driver name therefore identifies neither a device nor its class; only the code does.
constexpr std::string_view hpglpltr = "HPGLPLTR";
constexpr std::string_view calplot = "CALPLOT";
constexpr std::string_view hiplottr = "HIPLOTTR";
constexpr std::string_view roland = "ROLAND";
constexpr std::string_view strobe = "STROBE";
constexpr std::string_view versatec = "VERSATEC";
constexpr std::string_view bellhowl = "BELLHOWL";

// The size counts the blank entry, so 22 entries hold codes 100 to 121. Adding a device means
// raising the size and appending at the end, since an insertion in the middle would shift the
// codes after it. Code 112 is a real device with an empty driver name, so an empty driver name
// alone does not mark the blank entry.
constexpr std::array<DeviceEntry, 22> printers{{
    {"", "", 100},
    {"Calcomp ColorMaster", clrmstr, 101},
    {"Calcomp PlotMaster", clrmstr, 102},
    {"Epson EX-1000 Color Printer", "EPEX1000", 103},
    {"Epson EX-800 Color Printer", "EPEX800", 104},
    {"Epson LQ 2500 Color Printer", epsonlqc, 105},
    {"Epson LQ 2550 Color Printer", epsonlqc, 106},
    {"Genicom Multicolor", "GENCOL", 107},
    {"Howtec PixelMaster (HPGL)", hpglpltr, 108},
    {"HP PaintJet (180 dpi)", "HPPJ180", 109},
    {"HP PaintJet (90 dpi)", "HPPJ90", 110},
    {"IBM Color Graphics Printer", "IBMPRCOL", 111},
    {"IBM Colorjet Printer", "", 112},
    {"NEC P5 Color Printer", "NECP5XL", 113},
    {"Okidata 290 Color Printer", "OKID290", 114},
    {"Okidata 292 Color Printer", okid92, 115},
    {"Okidata 293 Color Printer", okid92, 116},
    {"QMS ColorGraphix 100 Printer", "CGCGI", 117},
    {"Tektronic 4695 Color Printer", tek4695, 118},
    {"Tektronic 4696 Color Printer", tek4695, 119},
    {"Xerox Diablo C150 Color Printer", diab150, 120},
    {"Xerox 4020 Color Printer", diab150, 121},
}};

// A class can hold at most 100 entries, the blank one included, because lookup_device splits a
// code by 100. Position 100 here would need code 300, which already belongs to the next class.
constexpr std::array<DeviceEntry, 65> plotters{{
    {"", "", 200},
    {"Amdek Amplot II", "AMPLOT", 201},
    {"Calcomp 945", calplot, 202},
    {"Calcomp 945A", calplot, 203},
    {"Calcomp 965", calplot, 204},
    {"Calcomp 965A", calplot, 205},
    {"Calcomp 1042", calplot, 206},
    {"Calcomp 1042GT", calplot, 207},
    {"Calcomp 1043", calplot, 208},
    {"Calcomp 1043GT", calplot, 209},
    {"Calcomp 1044", calplot, 210},
    {"Calcomp 1044GT", calplot, 211},
    {"Calcomp 1073", calplot, 212},
    {"Calcomp 1075", calplot, 213},
    {"Calcomp 1076", calplot, 214},
    {"Calcomp 1077", calplot, 215},
    {"Hewlett Packard 7220A", hpglpltr, 216},
    {"Hewlett Packard 7440A ColorPro", hpglpltr, 217},
    {"Hewlett Packard 7470A", hpglpltr, 218},
    {"Hewlett Packard 7475A", hpglpltr, 219},
    {"Hewlett Packard 7550A", hpglpltr, 220},
    {"Hewlett Packard 7570A DraftPro", hpglpltr, 221},
    {"Hewlett Packard 7575A", hpglpltr, 222},
    {"Hewlett Packard 7576A", hpglpltr, 223},
    {"Hewlett Packard 7580B", hpglpltr, 224},
    {"Hewlett Packard 7585B", hpglpltr, 225},
    {"Hewlett Packard 7586B", hpglpltr, 226},
    {"Hewlett Packard 7595A DraftMaster", hpglpltr, 227},
    {"Hewlett Packard 7596A DraftMaster", hpglpltr, 228},
    {"Houston Instruments DMP-29", hiplottr, 229},
    {"Houston Instruments DMP-40", hiplottr, 230},
    {"Houston Instruments DMP-41", hiplottr, 231},
    {"Houston Instruments DMP-42", hiplottr, 232},
    {"Houston Instruments DMP-51", hiplottr, 233},
    {"Houston Instruments DMP-51MP", hiplottr, 234},
    {"Houston Instruments DMP-52", hiplottr, 235},
    {"Houston Instruments DMP-52MP", hiplottr, 236},
    {"Houston Instruments DMP-56", hiplottr, 237},
    {"Houston Instruments DMP-61", hiplottr, 238},
    {"Houston Instruments DMP-62", hiplottr, 239},
    {"Houston Instruments CPS-19/DMPL", hiplottr, 240},
    {"Houston Instruments PC595", hiplottr, 241},
    {"Houston Instruments PC695A", hiplottr, 242},
    {"IBM 6180", hpglpltr, 243},
    {"IBM 6182", hpglpltr, 244},
    {"IBM 6184", hpglpltr, 245},
    {"IBM 6186", hpglpltr, 246},
    {"IBM 7370", hpglpltr, 247},
    {"IBM 7371", hpglpltr, 248},
    {"IBM 7372", hpglpltr, 249},
    {"IBM 7374", hpglpltr, 250},
    {"IBM 7375 Model 1", hpglpltr, 251},
    {"IBM 7375 Model 2", hpglpltr, 252},
    {"Nicoleta Zeta 8", "ZETA8", 253},
    {"Roland DG 980", roland, 254},
    {"Roland DG 990", roland, 255},
    {"Roland DG 2000", roland, 256},
    {"Roland DG 3300", roland, 257},
    {"Strobe Plotter Model 100", strobe, 258},
    {"Strobe Plotter Model 200", strobe, 259},
    {"Strobe Plotter Model 300", strobe, 260},
    {"Versatec V-80", versatec, 261},
    {"Versatec C2552", versatec, 262},
    {"Versatec C2558", versatec, 263},
    {"Versatec Versacolor", versatec, 264},
}};

// Codes 301 and 305 share one driver name without being neighbours, so devices with the same
// driver cannot be taken as a continuous run of codes.
constexpr std::array<DeviceEntry, 7> film_recorders{{
    {"", "", 300},
    {"Bell & Howell CDI-IV", bellhowl, 301},
    {"Calcomp Samurai", "SAMURAI", 302},
    {"Magi Slide System", "MAGI", 303},
    {"Polaroid Palette", "PALETTE", 304},
    {"Polaroid Turbo Palette", bellhowl, 305},
    {"SCODL file format", "MTXSCODL", 306},
}};

// Position = code - base code, checked for every entry when this compiles.
template <std::size_t Size>
constexpr bool codes_follow_positions(const std::array<DeviceEntry, Size>& entries)
{
    // The base is read from entry 0, so plotter position 5 must hold 200 + 5 = 205. An array size
    // larger than its list fails too, as the unfilled entries would have code 0. That the base is
    // 100 times the class number is not tested here, though lookup_device depends on it.
    for (std::size_t position = 0; position < Size; ++position)
        if (entries[position].device_code != entries[0].device_code + static_cast<int>(position))
            return false;
    return true;
}
// Each array needs its own assertion; a new class also needs a case in device_class_entries.
static_assert(codes_follow_positions(printers));
static_assert(codes_follow_positions(plotters));
static_assert(codes_follow_positions(film_recorders));

}  // namespace

// The span type hides the different array sizes and copies no entries. It stays valid for the
// whole program because the arrays are constants at namespace scope.
std::span<const DeviceEntry> device_class_entries(int class_number)
{
    switch (class_number) {
    case 1: return printers;
    case 2: return plotters;
    case 3: return film_recorders;
    default: return {};
    }
}

// The hundreds of the code choose the class and the rest is the position: 219 gives class 2,
// position 19. A base code such as 200 is inside its class, so it returns the blank entry rather
// than nothing, and callers that want a real device must tell the two apart.
std::optional<DeviceEntry> lookup_device(int device_code)
{
    // With negative codes gone, the remainder below is 0 to 99 and keeps its value when cast to an
    // unsigned type.
    if (device_code < 0)
        return std::nullopt;
    // Codes below 100 give class 0 and codes from 400 up give class 4 or more. Both yield an empty
    // span, which the size test then turns into no result.
    const std::span<const DeviceEntry> entries = device_class_entries(device_code / 100);
    // Gaps after the last device end here as well: 122 gives position 22, which equals the size of
    // the printers array, so nothing is returned.
    const auto position = static_cast<std::size_t>(device_code % 100);
    if (position >= entries.size())
        return std::nullopt;
    return entries[position];
}

}  // namespace zuz
