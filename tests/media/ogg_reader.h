#pragma once

// Reads an Ogg file back with libogg, an independent reader that checks capture
// patterns, checksums and packet framing on its own.

#include <ogg/ogg.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<unsigned char> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ReadPage {
    std::vector<unsigned char> raw;  // header + body as stored
    int headerType = 0;
    int64_t granule = 0;
    uint32_t serial = 0;
    long sequence = 0;
    std::vector<unsigned char> lacing;
    std::vector<std::vector<unsigned char>> packets;
};

struct ReadStream {
    std::vector<ReadPage> pages;
    bool framingOk = true;  // no skipped bytes, no bad checksum, nothing left over
};

// Splits a file into pages and packets with libogg's sync and stream layers.
inline ReadStream readWithLibogg(const std::vector<unsigned char>& bytes) {
    ReadStream out;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buf = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
    if (!bytes.empty()) std::memcpy(buf, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));

    ogg_stream_state stream;
    bool streamInit = false;
    size_t consumed = 0;
    for (;;) {
        ogg_page page;
        const long r = ogg_sync_pageseek(&sync, &page);
        if (r == 0) break;
        if (r < 0) {  // skipped bytes: bad capture pattern or checksum
            out.framingOk = false;
            consumed += static_cast<size_t>(-r);
            continue;
        }
        consumed += static_cast<size_t>(r);
        ReadPage p;
        p.raw.assign(page.header, page.header + page.header_len);
        p.raw.insert(p.raw.end(), page.body, page.body + page.body_len);
        p.headerType = page.header[5];
        p.granule = ogg_page_granulepos(&page);
        p.serial = static_cast<uint32_t>(ogg_page_serialno(&page));
        p.sequence = ogg_page_pageno(&page);
        p.lacing.assign(page.header + 27, page.header + 27 + page.header[26]);
        if (!streamInit) {
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            streamInit = true;
        }
        if (ogg_stream_pagein(&stream, &page) != 0) out.framingOk = false;
        ogg_packet packet;
        int pr;
        while ((pr = ogg_stream_packetout(&stream, &packet)) != 0) {
            if (pr < 0) {
                out.framingOk = false;
                continue;
            }
            p.packets.emplace_back(packet.packet, packet.packet + packet.bytes);
        }
        out.pages.push_back(std::move(p));
    }
    if (consumed != bytes.size()) out.framingOk = false;
    if (streamInit) ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return out;
}
