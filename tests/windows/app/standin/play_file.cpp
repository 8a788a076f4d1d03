#include "standin/play_file.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "standin/support.hpp"

namespace cdm::standin {

std::vector<PlayedRequest> read_play_file(const std::string& key) {
    std::vector<PlayedRequest> out;
    const std::string path = env(L"CDM_STANDIN_PLAY");
    if (path.empty()) return out;
    FILE* f = _wfopen(widen(path).c_str(), L"rb");
    if (!f) return out;
    std::string all;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) all.append(chunk, n);
    std::fclose(f);
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        PlayedRequest r;
        if (line.rfind("context=", 0) == 0) {
            const std::size_t space = line.find(' ');
            const std::string name = line.substr(8, space - 8);
            const auto known = std::find(std::begin(context_names), std::end(context_names), name);
            if (known == std::end(context_names))
                log("unknown context " + name);
            else
                r.context = static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(known - std::begin(context_names));
            line.erase(0, space == std::string::npos ? line.size() : space + 1);
        }
        if (line.rfind("CONTEXTMENU ", 0) == 0) {
            r.method = "CONTEXTMENU";
            r.uri = line.substr(12);
            out.push_back(std::move(r));
            continue;
        }
        if (line.rfind("&ALERT ", 0) == 0) {
            r.wait = false;
            line.erase(0, 1);
        }
        if (line.rfind("ALERT ", 0) == 0 || line.rfind("CONFIRM ", 0) == 0 || line.rfind("PROMPT ", 0) == 0) {
            const std::size_t space = line.find(' ');
            r.method = line.substr(0, space);
            r.message = widen(line.substr(space + 1));
            out.push_back(std::move(r));
            continue;
        }
        if (line.rfind("MESSAGE ", 0) == 0 || line.rfind("FRAMEMESSAGE ", 0) == 0 || line.rfind("DROPPOST ", 0) == 0 ||
            line.rfind("REPLACINGMESSAGE ", 0) == 0) {
            // MESSAGE <source> <text>, FRAMEMESSAGE <frame> <text>
            const std::size_t a = line.find(' '), b = line.find(' ', a + 1);
            r.method = line.substr(0, a);
            r.uri = line.substr(a + 1, b - a - 1);
            const std::string text = b == std::string::npos ? "" : line.substr(b + 1);
            std::string run;  // UTF-8 text between escapes
            auto flush = [&] {
                r.message += widen(run);
                run.clear();
            };
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text.compare(i, 2, "\\n") == 0) {
                    run += '\n';
                    ++i;
                } else if (text.compare(i, 5, "@KEY@") == 0) {
                    run += key;
                    i += 4;
                } else if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size()) {
                    flush();
                    r.message += static_cast<wchar_t>(std::stoul(text.substr(i + 2, 2), nullptr, 16));
                    i += 3;
                } else {
                    run += text[i];
                }
            }
            flush();
            out.push_back(std::move(r));
            continue;
        }
        if (line == "CLOSE" || line == "MODAL" || line.rfind("KEY ", 0) == 0 || line.rfind("SCRIPTRESULT ", 0) == 0 ||
            line.rfind("SCRIPTS ", 0) == 0 || line.rfind("DROP ", 0) == 0 || line.rfind("DROPTEXT ", 0) == 0 ||
            line.rfind("NAVIGATE ", 0) == 0 || line.rfind("NEWWINDOW ", 0) == 0 || line.rfind("DPI ", 0) == 0 ||
            line.rfind("THEME ", 0) == 0 || line.rfind("LOAD ", 0) == 0 || line.rfind("ANSWERS ", 0) == 0 ||
            line.rfind("PROCESSFAILED ", 0) == 0 || line.rfind("FRAME ", 0) == 0 || line.rfind("FRAMEGONE ", 0) == 0 ||
            line.rfind("HANG ", 0) == 0) {
            const auto space = line.find(' ');
            r.method = line.substr(0, space);
            if (space != std::string::npos) r.uri = line.substr(space + 1);
            out.push_back(std::move(r));
            continue;
        }
        if (line.front() == '&') {
            r.wait = false;
            line.erase(0, 1);
        }
        std::size_t a = line.find(' '), b = line.find(' ', a + 1), c = line.find(' ', b + 1);
        r.method = line.substr(0, a);
        r.uri = line.substr(a + 1, b - a - 1);
        r.origin = line.substr(b + 1, c - b - 1);
        if (r.origin == "-") r.origin.clear();
        std::string body = c == std::string::npos ? "" : line.substr(c + 1);
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (body.compare(i, 2, "\\n") == 0) {
                r.body += '\n';
                ++i;
            } else if (body.compare(i, 5, "@KEY@") == 0) {
                r.body += key;
                i += 4;
            } else {
                r.body += body[i];
            }
        }
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace cdm::standin
