/*
 * Parses JSON by recursive descent. ParseJson gives the document to a Reader, whose one cursor
 * moves forward while Value calls itself for members and items and leaves quoted text to String.
 * Errors throw from Fail with the cursor's byte offset.
 */
#include "support/json.h"

#include <cstdlib>
#include <stdexcept>

namespace {

struct Reader {
  const std::string& doc;
  std::size_t at = 0;

  [[noreturn]] void Fail(const char* what) const {
    throw std::runtime_error(std::string("JSON: ") + what + " at byte " + std::to_string(at));
  }
  void SkipBlanks() {
    while (at < doc.size() && (doc[at] == ' ' || doc[at] == '\t' || doc[at] == '\n' || doc[at] == '\r')) at++;
  }
  // Returns the next character that is not blank without taking it. It fails at the end of the
  // document, so callers may index doc[at] afterwards.
  char Peek() {
    SkipBlanks();
    if (at >= doc.size()) Fail("unexpected end");
    return doc[at];
  }
  void Expect(char c) {
    if (Peek() != c) Fail("unexpected character");
    at++;
  }
  // The cursor moves only on a full match, so after a false result the caller can try another word
  // at the same place.
  bool Word(const char* word) {
    std::string w(word);
    if (doc.compare(at, w.size(), w) != 0) return false;
    at += w.size();
    return true;
  }

  static void PutUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  unsigned Hex4() {
    if (at + 4 > doc.size()) Fail("short \\u escape");
    // The copy holds just four characters, so hex digits that follow the escape stay out of the
    // number.
    std::string digits = doc.substr(at, 4);
    char* end = nullptr;
    unsigned v = static_cast<unsigned>(std::strtoul(digits.c_str(), &end, 16));
    if (end != digits.c_str() + 4) Fail("bad \\u escape");
    at += 4;
    return v;
  }

  std::string String() {
    Expect('"');
    std::string out;
    for (;;) {
      if (at >= doc.size()) Fail("unterminated string");
      char c = doc[at++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at >= doc.size()) Fail("unterminated escape");
      char e = doc[at++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case '"': case '\\': case '/': out += e; break;
        case 'u': {
          unsigned cp = Hex4();
          // A surrogate pair makes one code point: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
          // 0x1F600.
          if (cp >= 0xD800 && cp < 0xDC00 && Word("\\u")) cp = 0x10000 + ((cp - 0xD800) << 10) + (Hex4() - 0xDC00);
          PutUtf8(out, cp);
          break;
        }
        default: Fail("unknown escape");
      }
    }
  }

  JsonValue Value() {
    JsonValue v;
    char c = Peek();
    if (c == '{') {
      v.kind = JsonValue::Object;
      at++;
      if (Peek() == '}') return at++, v;
      for (;;) {
        std::string name = String();
        Expect(':');
        // When a name occurs twice, the later value replaces the earlier one.
        v.members[name] = Value();
        if (Peek() == '}') return at++, v;
        Expect(',');
      }
    }
    if (c == '[') {
      v.kind = JsonValue::Array;
      at++;
      if (Peek() == ']') return at++, v;
      for (;;) {
        v.items.push_back(Value());
        if (Peek() == ']') return at++, v;
        Expect(',');
      }
    }
    if (c == '"') {
      v.kind = JsonValue::String;
      v.text = String();
      return v;
    }
    if (Word("true")) {
      v.kind = JsonValue::Bool;
      v.boolean = true;
      return v;
    }
    if (Word("false")) {
      v.kind = JsonValue::Bool;
      return v;
    }
    if (Word("null")) return v;
    char* end = nullptr;
    v.number = std::strtod(doc.c_str() + at, &end);
    // strtod took nothing, so no value starts here; the bracket after the comma in "[1,]" ends up
    // here too.
    if (end == doc.c_str() + at) Fail("unexpected character");
    v.kind = JsonValue::Number;
    at = static_cast<std::size_t>(end - doc.c_str());
    return v;
  }
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& name) const {
  // One shared null value serves each failed lookup. It has no members itself, so a chain such as
  // v["a"]["b"] works when "a" is absent, and the returned reference stays valid.
  static const JsonValue none;
  auto it = members.find(name);
  return it == members.end() ? none : it->second;
}

JsonValue ParseJson(const std::string& document) {
  Reader reader{document};
  JsonValue v = reader.Value();
  reader.SkipBlanks();
  // Only blanks may follow the value: "{} x" fails here.
  if (reader.at != document.size()) reader.Fail("trailing bytes");
  return v;
}
