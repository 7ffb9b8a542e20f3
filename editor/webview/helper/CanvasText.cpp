/*
 * Lays out and draws canvas text with FreeType faces through cairo. Faces come from font bytes
 * handed to addFace or, for generic families and as a last resort, from fontconfig matches opened
 * on demand. parseFont turns a font shorthand into a size, a weight and a family list. layOut
 * decodes the UTF-8 text, picks a face for each code point with faceFor, and groups consecutive
 * characters of one face into runs of positioned glyphs. measure returns the summed advances, and
 * draw shifts the runs for alignment and baseline before showing each run with its cairo face.
 */
#include "CanvasText.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

// The family field holds a lower-case family name for faces from addFace, and "path#index" for
// faces opened from fontconfig matches, so the two lists are searched differently.
struct CanvasText::Face
{
    std::string family; // lower case
    int weight = 400;
    FT_Face ft = nullptr;
    cairo_font_face_t* cairo = nullptr;

    // Glyph index 0 is FreeType's missing glyph, so a zero index means the face lacks the
    // character.
    bool has (char32_t c) const { return ft != nullptr && FT_Get_Char_Index (ft, FT_ULong (c)) != 0; }

    double advance (char32_t c, double size, unsigned& index) const
    {
        // The index is set even when sizing or loading fails, so the caller still gets a glyph,
        // with a zero advance.
        index = FT_Get_Char_Index (ft, FT_ULong (c));
        // Size in 26.6 fixed point at 72 dpi makes one point one pixel: size 12 becomes 768.
        // Loading without hinting or bitmaps keeps the outline's own advance, matching the
        // unhinted drawing in draw.
        if (FT_Set_Char_Size (ft, 0, FT_F26Dot6 (std::lround (size * 64.0)), 72, 72) != 0
            || FT_Load_Glyph (ft, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            return 0.0;
        // linearHoriAdvance is 16.16 fixed point, so 458752 reads as 7.0 pixels.
        return double (ft->glyph->linearHoriAdvance) / 65536.0;
    }
};

namespace
{
// One FreeType library for the process, never ended: cairo may keep a face
// in its caches after the CanvasText that made it is gone, and a face needs
// its library.
FT_Library freetype()
{
    // Initialised once on first use; a failed init stays null, and every loader then gives up.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType (&made) == 0 ? made : nullptr;
    }();
    return library;
}

// Only the key's address matters to cairo.
const cairo_user_data_key_t ftFaceKey {};

void doneWithFace (void* face)
{
    FT_Done_Face (static_cast<FT_Face> (face));
}

// The FreeType face as a cairo face; the FreeType face ends with it.
cairo_font_face_t* cairoFaceFor (FT_Face ft)
{
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face (ft, FT_LOAD_NO_HINTING);
    // Attached as user data, the FreeType face ends when cairo drops its last reference to the
    // cairo face; if attaching fails, both are ended here.
    if (cairo_font_face_set_user_data (face, &ftFaceKey, ft, doneWithFace) != CAIRO_STATUS_SUCCESS)
    {
        cairo_font_face_destroy (face);
        FT_Done_Face (ft);
        return nullptr;
    }
    return face;
}

std::string lower (std::string text)
{
    for (auto& c : text)
        c = char (std::tolower ((unsigned char) c));
    return text;
}

std::string trimmed (const std::string& text)
{
    // Strips spaces, tabs and either quote from both ends, so "'Fira Code'" becomes Fira Code;
    // text made only of those characters gives an empty string.
    const auto a = text.find_first_not_of (" \t\"'");
    const auto b = text.find_last_not_of (" \t\"'");
    return a == std::string::npos ? std::string() : text.substr (a, b - a + 1);
}

// UTF-8 to code points; a broken sequence reads as U+FFFD.
std::u32string decode (const std::string& text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();)
    {
        const auto b = (unsigned char) text[i];
        // A lead byte 0xxxxxxx takes no continuation bytes, 110xxxxx one, 1110xxxx two and
        // 11110xxx three; anything else, a stray continuation byte included, is broken.
        const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1
                                     : (b >> 4) == 14  ? 2
                                     : (b >> 3) == 30  ? 3
                                                       : -1;
        // A sequence running past the end is broken, and the extra term keeps a single ASCII byte
        // from failing. With 3 bytes and a three-byte lead at index 1, 1 + 2 >= 3 rejects it.
        if (extra < 0 || i + std::size_t (extra) >= text.size() + (extra == 0 ? 1 : 0))
        {
            out.push_back (0xfffd);
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits: 0x1f, 0x0f or 0x07 for one, two or three
        // continuation bytes.
        char32_t c = extra == 0 ? b : b & (0x3f >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k)
        {
            const auto n = (unsigned char) text[i + std::size_t (k)];
            ok = ok && (n >> 6) == 2;
            c = (c << 6) | (n & 0x3f);
        }
        out.push_back (ok ? c : 0xfffd);
        // On a bad continuation byte only the lead byte is consumed, so the next byte is read
        // afresh.
        i += std::size_t (ok ? extra + 1 : 1);
    }
    return out;
}

bool isGeneric (const std::string& family)
{
    return family == "monospace" || family == "sans-serif" || family == "serif" || family == "system-ui";
}
} // namespace

CanvasText::CanvasText() = default;

CanvasText::~CanvasText()
{
    // Only the cairo faces are released here; each FreeType face ends through its user data once
    // cairo lets go.
    for (auto* list : { &faces, &systemFaces })
        for (auto& face : *list)
            if (face->cairo != nullptr)
                cairo_font_face_destroy (face->cairo);
}

bool CanvasText::addFace (const std::string& family, int weight, const unsigned char* bytes, std::size_t size)
{
    FT_Face ft = nullptr;
    // FreeType reads the face from the caller's bytes without copying them, so they must outlive
    // the face, which cairo may hold past this object.
    if (freetype() == nullptr || FT_New_Memory_Face (freetype(), bytes, FT_Long (size), 0, &ft) != 0)
        return false;

    auto face = std::make_unique<Face>();
    face->family = lower (family);
    face->weight = weight;
    face->ft = ft;
    face->cairo = cairoFaceFor (ft);
    // cairoFaceFor has already ended the FreeType face.
    if (face->cairo == nullptr)
        return false;
    faces.push_back (std::move (face));
    return true;
}

CanvasText::Font CanvasText::parseFont (const std::string& shorthand)
{
    Font font;
    // Up to the size: style and weight words; then the size; then the families.
    std::size_t at = 0;
    while (at < shorthand.size())
    {
        while (at < shorthand.size() && shorthand[at] == ' ')
            ++at;
        const auto end = shorthand.find (' ', at);
        const std::string word = shorthand.substr (at, end == std::string::npos ? std::string::npos : end - at);
        if (word.empty())
            break;
        // A size word starts with a digit or a point and contains px; strtod reads its leading
        // number, so "12.5px" gives 12.5.
        if (word.size() > 2 && word.find ("px") != std::string::npos && (std::isdigit ((unsigned char) word[0]) || word[0] == '.'))
        {
            font.size = std::strtod (word.c_str(), nullptr);
            at = end == std::string::npos ? shorthand.size() : end + 1;
            break;
        }
        if (word == "bold")
            font.weight = 700;
        else if (std::isdigit ((unsigned char) word[0]))
            font.weight = std::atoi (word.c_str());
        at = end == std::string::npos ? shorthand.size() : end + 1;
    }

    const std::string rest = at < shorthand.size() ? shorthand.substr (at) : std::string();
    std::size_t start = 0;
    // "bold 12px 'Fira Code', monospace" yields fira code, then monospace; empty names are
    // skipped.
    while (start <= rest.size())
    {
        const auto comma = rest.find (',', start);
        const auto name = lower (trimmed (rest.substr (start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (! name.empty())
            font.families.push_back (name);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // A size that is missing, not positive, NaN, or 1000 or more falls back to 10.
    if (! (font.size > 0.0 && font.size < 1000.0))
        font.size = 10.0;
    return font;
}

const CanvasText::Face* CanvasText::systemFace (const std::string& generic, int weight, char32_t c) const
{
    // Results, misses included as null, are cached per family, weight and code point, so each
    // combination costs one fontconfig match.
    const std::string key = generic + "/" + std::to_string (weight) + "/" + std::to_string (unsigned (c));
    if (auto it = systemByKey.find (key); it != systemByKey.end())
        return it->second;

    const Face* found = nullptr;
    FcPattern* pattern = FcNameParse (reinterpret_cast<const FcChar8*> (generic.c_str()));
    // Fontconfig has its own weight scale, so the OpenType weight is converted first.
    FcPatternAddInteger (pattern, FC_WEIGHT, FcWeightFromOpenType (weight));
    FcCharSet* chars = FcCharSetCreate();
    FcCharSetAddChar (chars, FcChar32 (c));
    FcPatternAddCharSet (pattern, FC_CHARSET, chars);
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch (nullptr, pattern, &result);

    FcChar8* file = nullptr;
    int index = 0;
    if (match != nullptr && FcPatternGetString (match, FC_FILE, 0, &file) == FcResultMatch)
    {
        FcPatternGetInteger (match, FC_INDEX, 0, &index);
        const std::string path = reinterpret_cast<const char*> (file);
        // A file and index already opened is reused rather than opened again.
        for (auto& face : systemFaces)
            if (face->family == path + "#" + std::to_string (index))
                found = face.get();

        FT_Face ft = nullptr;
        if (found == nullptr && freetype() != nullptr && FT_New_Face (freetype(), path.c_str(), index, &ft) == 0)
        {
            auto face = std::make_unique<Face>();
            face->family = path + "#" + std::to_string (index);
            face->weight = weight;
            face->ft = ft;
            face->cairo = cairoFaceFor (ft);
            if (face->cairo != nullptr)
            {
                found = face.get();
                systemFaces.push_back (std::move (face));
            }
        }
    }
    // Fontconfig returns its best match even when it lacks the character, so such a face counts as
    // none.
    if (found != nullptr && ! found->has (c))
        found = nullptr;

    if (match != nullptr)
        FcPatternDestroy (match);
    FcCharSetDestroy (chars);
    FcPatternDestroy (pattern);
    systemByKey[key] = found;
    return found;
}

const CanvasText::Face* CanvasText::faceFor (const Font& font, char32_t c) const
{
    for (const auto& family : font.families)
    {
        const Face* best = nullptr;
        // Among added faces of this family holding the character, the nearest weight wins and ties
        // keep the earlier face: asking for 600 among 400 and 700 picks 700.
        for (const auto& face : faces)
            if (face->family == family && face->has (c)
                && (best == nullptr || std::abs (face->weight - font.weight) < std::abs (best->weight - font.weight)))
                best = face.get();
        if (best != nullptr)
            return best;
        // Only generic families reach fontconfig, with system-ui taken as sans-serif; a named
        // family that was never added is skipped.
        if (isGeneric (family))
            if (const Face* face = systemFace (family == "system-ui" ? "sans-serif" : family, font.weight, c))
                return face;
    }
    // Null here means no face has the character, and layOut drops it without advancing.
    return systemFace ("sans-serif", font.weight, c);
}

std::vector<CanvasText::Run> CanvasText::layOut (const Font& font, const std::string& text, double& width) const
{
    std::vector<Run> runs;
    width = 0.0;
    for (char32_t c : decode (text))
    {
        const Face* face = faceFor (font, c);
        if (face == nullptr)
            continue;
        // Consecutive characters with one face share a run, so each run is shown with a single
        // font face.
        if (runs.empty() || runs.back().face != face)
            runs.push_back ({ face, {} });
        unsigned index = 0;
        const double advance = face->advance (c, font.size, index);
        // Glyph x is the pen position from the text's start; draw adds the drawing's x later.
        runs.back().glyphs.push_back ({ index, width, 0.0 });
        width += advance;
    }
    return runs;
}

double CanvasText::measure (const std::string& font, const std::string& text) const
{
    double width = 0.0;
    layOut (parseFont (font), text, width);
    return width;
}

void CanvasText::draw (cairo_t* cr, const std::string& shorthand, const std::string& text, double x, double y,
                       const std::string& align, const std::string& baseline) const
{
    const Font font = parseFont (shorthand);
    double width = 0.0;
    auto runs = layOut (font, text, width);
    if (runs.empty())
        return;

    // End and start act as right and left; any other alignment leaves x at the left edge.
    if (align == "right" || align == "end")
        x -= width;
    else if (align == "center")
        x -= width / 2.0;

    const FT_Face first = runs.front().face->ft;
    // Ascent and descent come from the first run's face only, taking 1000 units per em when the
    // face reports none. With size 20, ascender 800 and descender -200, ascent is 16 and descent
    // 4, so top moves y by 16, middle by 6 and bottom by -4.
    const double em = first->units_per_EM > 0 ? double (first->units_per_EM) : 1000.0;
    const double ascent = font.size * first->ascender / em, descent = -font.size * first->descender / em;
    if (baseline == "top" || baseline == "hanging")
        y += ascent;
    else if (baseline == "middle")
        y += (ascent - descent) / 2.0;
    else if (baseline == "bottom" || baseline == "ideographic")
        y -= descent;

    // Unhinted outlines and metrics keep drawn glyphs at the unhinted advances layOut measured;
    // these options stay set on the context after return.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias (options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style (options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics (options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options (cr, options);
    cairo_font_options_destroy (options);

    for (auto& run : runs)
    {
        for (auto& glyph : run.glyphs)
        {
            // The runs are this call's own copy, so their glyphs are shifted in place.
            glyph.x += x;
            glyph.y = y;
        }
        cairo_set_font_face (cr, run.face->cairo);
        // The size is in user space, so the glyphs follow the context's current transform.
        cairo_set_font_size (cr, font.size);
        cairo_show_glyphs (cr, run.glyphs.data(), int (run.glyphs.size()));
    }
}
