/*
 * Walks a JUCE binary ValueTree stream without building anything, checking each count and length
 * against the bytes that remain and against the caps in the header. Reader keeps a cursor over a
 * byte range and holds a reference to one Totals, which nested Readers share, so property, tree
 * and array-item counts add up over the whole block. Only the first failure message is kept.
 * readTree reads the type, then each property through readVar, then its children recursively.
 * readVar checks the fixed-size markers and descends into arrays with a Reader bounded to the
 * array payload.
 */
#include "processor/StateBlockCheck.h"

#include <cstring>

namespace
{
// The variant markers of JUCE's var stream.
enum : uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

struct Totals
{
    size_t properties = 0, trees = 0, arrayItems = 0;
};

// Adds n to a running total; false when that passes the cap.
bool addWithin (size_t& total, size_t n, size_t cap)
{
    // Written as n > cap - total rather than total + n > cap so that the sum cannot wrap; total
    // never exceeds cap, so the subtraction cannot underflow. Example: with total 1000 and cap
    // 1024, n = 30 gives 30 > 24 and is refused.
    if (n > cap - total)
        return false;
    total += n;
    return true;
}

struct Reader
{
    const uint8_t* bytes;
    size_t end;
    size_t pos;
    Totals& totals;
    const char* error = nullptr;

    size_t left() const { return end - pos; }

    bool fail (const char* why)
    {
        // Only the first error is kept, so the innermost cause survives the failures that
        // propagate upward after it.
        if (error == nullptr)
            error = why;
        return false;
    }

    // A zero-terminated string; `length` excludes the terminator.
    bool readString (size_t& start, size_t& length)
    {
        // memchr searches only the bytes left, so a string that runs to the end without a zero is
        // refused rather than read past the end.
        const void* zero = std::memchr (bytes + pos, 0, left());
        if (zero == nullptr)
            return fail ("refused truncated");
        start = pos;
        length = static_cast<size_t> (static_cast<const uint8_t*> (zero) - (bytes + pos));
        pos += length + 1;
        return true;
    }

    // JUCE's compressed int: a size byte (count of little-endian bytes, top
    // bit for the sign) then up to four bytes. Negative counts are refused.
    bool readCount (size_t& value)
    {
        if (left() < 1)
            return fail ("refused truncated");
        const uint8_t sizeByte = bytes[pos++];
        // Example: size byte 0x02 followed by 0x10 0x01 gives n = 0x0110 = 272. A set top bit is
        // accepted only when the value is zero. Four bytes whose highest bit is set turn negative
        // as int32 and are refused as well.
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4)
            return fail ("refused bad count");
        if (left() < static_cast<size_t> (numBytes))
            return fail ("refused truncated");
        uint32_t n = 0;
        for (int k = 0; k < numBytes; ++k)
            n |= static_cast<uint32_t> (bytes[pos + k]) << (8 * k);
        pos += static_cast<size_t> (numBytes);
        const int32_t asInt = static_cast<int32_t> (n);
        if ((sizeByte & 0x80) != 0 && n != 0)
            return fail ("refused bad count");
        if (asInt < 0)
            return fail ("refused bad count");
        value = static_cast<size_t> (asInt);
        return true;
    }

    bool readVar (int depth)
    {
        if (depth > maxStateBlockDepth)
            return fail ("refused too deep");
        size_t numBytes = 0;
        if (! readCount (numBytes))
            return false;
        // numBytes counts the marker byte plus its payload, so an int var has numBytes 5: one
        // marker byte and four value bytes.
        if (numBytes == 0)
            return true; // an empty var
        if (numBytes > left())
            return fail ("refused truncated");

        const uint8_t marker = bytes[pos];
        const size_t payload = numBytes - 1;
        const size_t payloadStart = pos + 1;
        switch (marker)
        {
            case markerInt:
                if (payload != 4) return fail ("refused bad value");
                break;
            case markerInt64:
            case markerDouble:
                if (payload != 8) return fail ("refused bad value");
                break;
            case markerBoolTrue:
            case markerBoolFalse:
            case markerUndefined:
                if (payload != 0) return fail ("refused bad value");
                break;
            case markerArray:
            {
                // The inner reader is bounded to the array's payload and shares totals, so its
                // elements cannot run past the array and still count toward the block-wide cap.
                Reader inner { bytes, payloadStart + payload, payloadStart, totals };
                size_t count = 0;
                if (! inner.readCount (count))
                    return fail (inner.error);
                if (count > inner.left()) // every element takes a byte at least
                    return fail ("refused bad count");
                if (! addWithin (totals.arrayItems, count, maxStateBlockArrayItems))
                    return fail ("refused too many array items");
                for (size_t k = 0; k < count; ++k)
                    if (! inner.readVar (depth + 1))
                        return fail (inner.error);
                if (inner.pos != inner.end)
                    return fail ("refused bad value");
                break;
            }
            default:
                break; // strings, binary data and unknown markers: JUCE copies or skips the bytes
        }
        // Every accepted var moves the cursor to the end of its declared length, whatever its
        // marker, so string and binary payloads are skipped without being read.
        pos = payloadStart + payload;
        return true;
    }

    bool readTree (int depth, const char* wantedType)
    {
        if (depth > maxStateBlockDepth)
            return fail ("refused too deep");
        size_t typeStart = 0, typeLength = 0;
        if (! readString (typeStart, typeLength))
            return false;
        if (typeLength == 0)
            return fail ("refused empty type");
        if (wantedType != nullptr
            && (std::strlen (wantedType) != typeLength
                || std::memcmp (bytes + typeStart, wantedType, typeLength) != 0))
            return fail ("refused root type");

        size_t numProperties = 0;
        if (! readCount (numProperties))
            return false;
        // Each property needs at least three bytes, so a count above a third of the remaining
        // bytes is refused before any loop runs. Example: with 30 bytes left, at most 10
        // properties can be accepted.
        if (numProperties > left() / 3) // a name of one byte, its zero, an empty var
            return fail ("refused bad count");
        if (! addWithin (totals.properties, numProperties, maxStateBlockProperties))
            return fail ("refused too many properties");
        for (size_t k = 0; k < numProperties; ++k)
        {
            size_t nameStart = 0, nameLength = 0;
            if (! readString (nameStart, nameLength))
                return false;
            if (nameLength == 0)
                return fail ("refused empty name");
            if (! readVar (depth + 1))
                return false;
        }

        size_t numChildren = 0;
        if (! readCount (numChildren))
            return false;
        // Each child needs at least four bytes, so a larger claim is refused before the recursion
        // starts.
        if (numChildren > left() / 4) // type, zero, two counts
            return fail ("refused bad count");
        if (! addWithin (totals.trees, numChildren, maxStateBlockTrees))
            return fail ("refused too many trees");
        for (size_t k = 0; k < numChildren; ++k)
            if (! readTree (depth + 1, nullptr))
                return false;
        return true;
    }
};
} // namespace

const char* checkStateBlock (const void* data, size_t size, const char* rootType)
{
    if (data == nullptr || size == 0)
        return "refused empty";
    if (size > maxStateBlockBytes)
        return "refused too large";

    Totals totals;
    // The root is counted up front because readTree adds only the children it finds.
    totals.trees = 1; // the root
    Reader reader { static_cast<const uint8_t*> (data), size, 0, totals };
    if (! reader.readTree (1, rootType))
        return reader.error != nullptr ? reader.error : "refused";
    return "ok";
}
