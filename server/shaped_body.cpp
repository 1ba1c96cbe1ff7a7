#include "shaped_body.h"

#include <nlohmann/detail/input/json_sax.hpp>
#include <unordered_set>

#include "ornivel/errors.h"
#include "request_reading.h"

namespace ornivel_server {

namespace {

using nlohmann::json;
using DomBuilder = nlohmann::detail::json_sax_dom_parser<json>;

std::string shownName(const std::string& text) {
  std::string shown = json(text).dump(-1, ' ', false, json::error_handler_t::replace);
  if (shown.size() > 40) shown = shown.substr(0, 37) + "...";
  return shown;
}

// Checks each event against the shape and hands those that fit to the
// builder of the object; the first that does not ends the walk.
class ShapeChecker {
 public:
  ShapeChecker(const BodyShape& shape, json* object, RequestFault* fault)
      : shape_(shape), builder_(*object, false), fault_(fault) {}

  bool null() { return value("null") && builder_.null(); }
  bool boolean(bool b) { return value(b ? "true" : "false") && builder_.boolean(b); }
  bool number_integer(json::number_integer_t n) {
    return value("a number") && builder_.number_integer(n);
  }
  bool number_unsigned(json::number_unsigned_t n) {
    return value("a number") && builder_.number_unsigned(n);
  }
  bool number_float(json::number_float_t n, const json::string_t& text) {
    return value("a number") && builder_.number_float(n, text);
  }
  bool string(json::string_t& s) { return value("a text") && builder_.string(s); }
  bool binary(json::binary_t& b) { return value("a binary value") && builder_.binary(b); }

  bool start_object(std::size_t elements) {
    if (depth_ == 0) {
      depth_ = 1;
      return builder_.start_object(elements);
    }
    return container("an object");
  }
  bool end_object() {
    depth_ = 0;
    return builder_.end_object();
  }
  bool key(json::string_t& name) {
    current_ = nullptr;
    for (const NameShape& known : shape_) {
      if (known.name == name) current_ = &known;
    }
    if (current_ == nullptr) {
      std::string list;
      for (const NameShape& known : shape_) list += (list.empty() ? "" : ", ") + known.name;
      return refuse(ornivel::errors::kBadRequest,
                    "request body: unknown name " + shownName(name) + "; expected " + list);
    }
    if (!seen_.insert(current_).second) {
      return refuse(ornivel::errors::kBadRequest,
                    "request body: " + current_->name + " is given twice; give each name once");
    }
    return builder_.key(name);
  }
  bool start_array(std::size_t elements) {
    if (depth_ == 1 && current_ != nullptr && current_->kind == NameShape::Kind::valueArray) {
      depth_ = 2;
      elements_ = 0;
      return builder_.start_array(elements);
    }
    return container("an array");
  }
  bool end_array() {
    depth_ = 1;
    return builder_.end_array();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    std::string what = error.what();
    const std::size_t end = what.find("] ");
    if (end != std::string::npos) what = what.substr(end + 2);
    return refuse(ornivel::errors::kBadRequest, "request body: expected a JSON object; " + what);
  }

 private:
  bool value(const char* kind) {
    if (depth_ == 0) {
      return refuse(ornivel::errors::kBadRequest,
                    std::string("request body: expected a JSON object; got ") + kind);
    }
    if (depth_ == 2 && ++elements_ > current_->maxElements) {
      return refuse(current_->tooManyId,
                    current_->name + ": expected " + current_->expected + "; got more than the " +
                        std::to_string(current_->maxElements) + " this server reads");
    }
    return true;
  }
  bool container(const char* kind) {
    if (depth_ == 0) {
      return refuse(ornivel::errors::kBadRequest,
                    std::string("request body: expected a JSON object; got ") + kind);
    }
    const std::string where =
        depth_ == 2 ? " element " + std::to_string(elements_ + 1) + " is " : " got ";
    return refuse(current_->wrongId,
                  current_->name + ": expected " + current_->expected + ";" + where + kind);
  }
  bool refuse(const std::string& id, std::string message) {
    fault_->status = 400;
    fault_->id = id;
    fault_->message = std::move(message);
    refused_ = true;
    return false;
  }

  const BodyShape& shape_;
  DomBuilder builder_;
  RequestFault* fault_;
  int depth_ = 0;  // 0 outside the object, 1 in it, 2 in one of its arrays
  const NameShape* current_ = nullptr;
  std::size_t elements_ = 0;
  std::unordered_set<const NameShape*> seen_;

 public:
  bool refused_ = false;
};

}  // namespace

bool readShapedBody(const std::string& body, const BodyShape& shape, json* object,
                    RequestFault* fault) {
  ShapeChecker checker(shape, object, fault);
  const bool read = json::sax_parse(body, &checker, json::input_format_t::json, true);
  if (read) return true;
  if (!checker.refused_) {
    fault->status = 400;
    fault->id = ornivel::errors::kBadRequest;
    fault->message = "request body: expected a JSON object";
  }
  dismantle(*object);
  *object = json();
  return false;
}

void dismantle(json& value) noexcept {
  if (value.is_array()) {
    json::array_t& array = value.get_ref<json::array_t&>();
    for (json& element : array) dismantle(element);
    array.clear();
  } else if (value.is_object()) {
    json::object_t& object = value.get_ref<json::object_t&>();
    for (auto& entry : object) dismantle(entry.second);
    object.clear();
  }
}

}  // namespace ornivel_server
