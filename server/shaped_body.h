// Reading a request's body against the shape its valid form has: one JSON
// object whose names are known, each given once, each holding a single value
// or an array of single values with at most so many elements. The body is
// walked event by event (nlohmann's SAX reader) and the walk stops at the
// first value that breaks the shape: a body of millions of nested values
// under an unknown name costs nothing beyond its bytes, and a body that
// passes holds no more values than its longest valid form.
//
// Any endpoint describes its names with a BodyShape and reads with
// readShapedBody; what the values mean is checked after, on the object read.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ornivel/errors.h"

namespace ornivel_server {

struct RequestFault;

struct NameShape {
  enum class Kind {
    value,       // a number, a text, true, false or null
    valueArray,  // an array of such values, or one of them (the reader words that fault)
  };
  std::string name;
  Kind kind = Kind::value;
  // What the name holds, as a refusal words it ("an array of N + 1 prior weights").
  std::string expected;
  // The identifier of the refusal of a value of another kind.
  std::string wrongId = ornivel::errors::kBadRequest;
  // valueArray: the most elements, and the identifier of the refusal beyond them.
  std::size_t maxElements = 0;
  std::string tooManyId = ornivel::errors::kBadRequest;
};

using BodyShape = std::vector<NameShape>;

// Reads body into *object; false with the fault (400, Ornivel:badRequest
// unless the shape names another) when the body is no JSON text, is not an
// object, holds a name the shape has not or a name twice, nests, or holds
// more elements than the shape allows. Throws std::bad_alloc when memory
// runs out.
bool readShapedBody(const std::string& body, const BodyShape& shape, nlohmann::json* object,
                    RequestFault* fault);

// Empties value's arrays and objects from the inside out. nlohmann's reader
// takes memory to free a large array (a list as long as the array, so that
// deep nesting does not recurse), and a destructor that cannot have it ends
// the program; an array emptied element by element first needs none.
void dismantle(nlohmann::json& value) noexcept;

// A request's object, dismantled when it goes: holds what readShapedBody reads.
struct ShapedObject {
  nlohmann::json value;
  ShapedObject() = default;
  ShapedObject(const ShapedObject&) = delete;
  ShapedObject& operator=(const ShapedObject&) = delete;
  ~ShapedObject() { dismantle(value); }
};

}  // namespace ornivel_server
