// A small reader of JSON documents, enough for the test data that comes with
// the format's known answers: objects, arrays, strings, numbers, true, false
// and null.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

struct JsonValue {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0;
  std::string text;  // a string's bytes, escapes resolved, \u as UTF-8
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  bool IsNull() const { return kind == Null; }
  // The member of that name; a null value when there is none.
  const JsonValue& operator[](const std::string& name) const;
};

// Reads a whole document; throws std::runtime_error on a malformed one.
JsonValue ParseJson(const std::string& document);
