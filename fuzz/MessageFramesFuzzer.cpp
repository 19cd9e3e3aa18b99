// The message port's byte stream, cut anywhere: the frames that come out do not depend on how
// the bytes arrived, each is whole and within the limit, and an oversized header stops the stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Linux/Sockets/SocketFrames.h"
#include "fuzz/FuzzCheck.h"

namespace frames = morvala::lnx::frames;

namespace {

struct Outcome {
    std::vector<frames::Header> headers;
    std::vector<morvala::Data> payloads;
    bool oversized = false;
};

// Feeds the stream in pieces of the given sizes (cycled; 0 means all at once).
Outcome read(const std::uint8_t* stream, std::size_t size, const std::vector<std::size_t>& pieces) {
    Outcome outcome;
    frames::Reader reader;
    std::size_t fed = 0, consumed = 0;
    for (std::size_t i = 0; fed < size && !outcome.oversized; ++i) {
        const std::size_t piece = pieces.empty() ? size : std::min(size - fed, pieces[i % pieces.size()]);
        reader.append(stream + fed, piece);
        fed += piece;
        frames::Header header;
        morvala::Data payload;
        for (;;) {
            const frames::Reader::Status status = reader.next(header, payload);
            if (status == frames::Reader::Status::kNeedMore) break;
            if (status == frames::Reader::Status::kOversized) {
                FUZZ_CHECK(header.length > frames::kMaxMessageSize);
                outcome.oversized = true;
                break;
            }
            FUZZ_CHECK(payload.size() == header.length && header.length <= frames::kMaxMessageSize);
            consumed += frames::kHeaderSize + payload.size();
            outcome.headers.push_back(header);
            outcome.payloads.push_back(payload);
        }
        if (!outcome.oversized) FUZZ_CHECK(reader.buffered() == fed - consumed);
        FUZZ_CHECK(outcome.oversized || reader.buffered() < frames::kHeaderSize + frames::kMaxMessageSize);
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte says how many piece sizes follow; the rest is the stream.
    const std::size_t count = std::min<std::size_t>(data[0] % 8, size - 1);
    std::vector<std::size_t> pieces;
    for (std::size_t i = 0; i < count; ++i) pieces.push_back(1 + data[1 + i] * 97u);
    const std::uint8_t* stream = data + 1 + count;
    const std::size_t length = size - 1 - count;

    const Outcome whole = read(stream, length, {});
    const Outcome cut = read(stream, length, pieces);
    FUZZ_CHECK(whole.oversized == cut.oversized);
    FUZZ_CHECK(whole.payloads == cut.payloads);
    FUZZ_CHECK(whole.headers.size() == cut.headers.size());
    for (std::size_t i = 0; i < whole.headers.size(); ++i) {
        FUZZ_CHECK(whole.headers[i].serial == cut.headers[i].serial && whole.headers[i].messageId == cut.headers[i].messageId);
    }
    return 0;
}
