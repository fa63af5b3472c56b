// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace tessellon::core {

// How the four bytes of a pixel lie in memory.
enum class PixelFormat {
    rgba8, // R, G, B, A; not premultiplied
    bgrx8, // B, G, R and a byte to ignore; always opaque (an X server's 24/32-bit pixels, QImage::Format_RGB32)
};

// The bytes of a picture: its own, or a block that lives elsewhere (shared memory, say) and is kept
// alive by a keeper that is dropped once the bytes no longer use it. A copy is always a deep copy
// into storage of its own, so two buffers never share bytes.
class PixelBytes {
public:
    using value_type = std::uint8_t;
    using size_type = std::size_t;
    using iterator = std::uint8_t*;
    using const_iterator = const std::uint8_t*;

    PixelBytes() = default;
    PixelBytes(std::vector<std::uint8_t> owned) noexcept; // NOLINT(google-explicit-constructor): stands in for the vector
    PixelBytes(std::initializer_list<std::uint8_t> values);
    PixelBytes(const PixelBytes& other);
    PixelBytes(PixelBytes&& other) noexcept;
    PixelBytes& operator=(const PixelBytes& other);
    PixelBytes& operator=(PixelBytes&& other) noexcept;
    ~PixelBytes();

    // `size` bytes at `data`, valid as long as `keeper` lives.
    static PixelBytes external(std::uint8_t* data, std::size_t size, std::shared_ptr<void> keeper);
    bool isExternal() const { return m_keeper != nullptr; }
    // What keeps external bytes alive (null for bytes of its own), for a producer to recognise its own block.
    const std::shared_ptr<void>& keeper() const { return m_keeper; }

    std::uint8_t* data() { return m_keeper ? m_external : m_owned.data(); }
    const std::uint8_t* data() const { return m_keeper ? m_external : m_owned.data(); }
    std::size_t size() const { return m_keeper ? m_size : m_owned.size(); }
    bool empty() const { return size() == 0; }
    iterator begin() { return data(); }
    iterator end() { return data() + size(); }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size(); }
    std::uint8_t& operator[](std::size_t i) { return data()[i]; }
    const std::uint8_t& operator[](std::size_t i) const { return data()[i]; }

    // An external block stays while it holds the new size; otherwise the bytes move into storage
    // of their own (new bytes are zero).
    void resize(std::size_t size);
    // These always end in storage of its own.
    void assign(const std::uint8_t* first, const std::uint8_t* last);
    iterator insert(const_iterator at, const std::uint8_t* first, const std::uint8_t* last);

    friend bool operator==(const PixelBytes& a, const PixelBytes& b);

private:
    void own(std::vector<std::uint8_t> bytes) noexcept;

    std::vector<std::uint8_t> m_owned;
    std::uint8_t* m_external = nullptr;
    std::size_t m_size = 0;
    std::shared_ptr<void> m_keeper;
};

// A decoded picture as the application hands it down: four bytes a pixel in `format`, rows
// `stride` bytes apart (a row may carry padding after its width * 4 bytes).
struct PixelBuffer {
    int width = 0;
    int height = 0;
    int stride = 0; // bytes per row
    PixelBytes bytes;
    PixelFormat format = PixelFormat::rgba8;

    // Positive size, a stride that holds a row and enough bytes for every row.
    bool isValid() const;

    // The picture resampled smoothly (alpha-weighted for rgba8) to the given size, in the same
    // format with rows packed (stride = width * 4). None when this buffer is not valid or the size
    // is not positive.
    std::optional<PixelBuffer> scaled(int toWidth, int toHeight) const;

    // The picture in rgba8 (bgrx8 becomes opaque), for readers that take RGBA only. The copying
    // form packs the rows; the moving form converts storage of its own in place.
    PixelBuffer rgba() const&;
    PixelBuffer rgba() &&;

    // Same size and format and the same pixels (an ignored byte, row padding and where the bytes
    // live do not count). Invalid buffers are equal when all their fields are.
    friend bool operator==(const PixelBuffer& a, const PixelBuffer& b);
};

} // namespace tessellon::core
