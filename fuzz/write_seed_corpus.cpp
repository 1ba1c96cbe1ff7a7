// Writes the fuzzers' seed inputs: the model's boundary vectors and the known
// rejections, in the byte layouts the two fuzz targets decode.
//
//   write_seed_corpus GATEWAY_DIR CLI_DIR
//
// The files in fuzz/corpus/ were written by this program; run it again
// after the model's vectors change. Regression cases found by fuzzing are
// kept beside them under their own names.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model_vectors.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Replaces any file already at the path. The folder must exist, since fopen creates none, and a
// failure ends the whole program with status 1, leaving the files written before it in place.
void writeFile(const std::string& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // The order matters: a null file never reaches fwrite, and fclose is tested too because buffered
  // bytes may fail to reach the disk only then. An empty input passes, as fwrite returns 0 and 0
  // was asked for.
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// Turns a case name into a file name part: letters are lowered and each run of other characters
// becomes one hyphen, with none at either end. "N = 10, 30%" gives "n-10-30".
std::string slug(const std::string& name) {
  std::string out;
  for (const char ch : name) {
    const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
    if (keep) {
      out += ch;
    } else if (ch >= 'A' && ch <= 'Z') {
      out += static_cast<char>(ch - 'A' + 'a');
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// ---- gateway layout (see gateway_fuzzer.cpp) ----

void rawDouble(Bytes& bytes, double value) {
  // The tag 255 announces eight raw bytes in this machine's byte order, so NaN, infinities and -0
  // keep their exact bits. Each value takes nine bytes.
  bytes.push_back(255);
  std::uint8_t raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  bytes.insert(bytes.end(), raw, raw + sizeof value);
}

struct GatewayInput {
  // The low four bits choose how gatewayCall encodes the values; the higher bits pass through
  // untouched, as with 16, 32 and 64 in the edge cases below.
  std::uint8_t shape = 0;  // class double, real, 1xn
  std::vector<double> values;
};

// The inner braces make a vector holding this one value, not a vector of that length.
GatewayInput scalar(double value, std::uint8_t shape = 0) { return {shape, {value}}; }

Bytes gatewayCall(const std::vector<GatewayInput>& inputs, int outputs = 1) {
  Bytes bytes;
  // Both counts share one byte: three inputs and one output give 10, six and two give 20. With
  // seven or more inputs the sum would read as another pair.
  bytes.push_back(static_cast<std::uint8_t>(inputs.size() + 7 * static_cast<std::size_t>(outputs)));
  for (std::size_t index = 0; index < inputs.size(); ++index) {
    const GatewayInput& input = inputs[index];
    bytes.push_back(input.shape);
    const std::size_t count = input.values.size();
    // The first three inputs have short forms: 0 for a single value, 1 for an empty array. Neither
    // is followed by a count.
    if (index < 3 && count == 1) {
      bytes.push_back(0);
    } else if (index < 3 && count == 0) {
      bytes.push_back(1);
    } else if (count <= 255) {
      // An explicit count follows its selector, which is 3 for the first three inputs and 7 for
      // later ones. Eleven weights in fourth place give 7, 11.
      bytes.push_back(index < 3 ? 3 : 7);
      bytes.push_back(static_cast<std::uint8_t>(count));
    } else {
      // Long weights: exactly N+1 of them.
      bytes.push_back(3);
    }
    // Codes 13 to 15 fall back to 0, so the width table below is never indexed past its end.
    const unsigned classCode = (input.shape & 15u) > 12 ? 0 : input.shape & 15u;
    for (const double value : input.values) {
      // Code 12 carries its values as doubles too, which is how the weights-sparse case is
      // written.
      if (classCode == 0 || classCode == 12) {
        rawDouble(bytes, value);
      } else if (classCode == 1) {
        const auto single = static_cast<float>(value);
        std::uint8_t raw[sizeof single];
        std::memcpy(raw, &single, sizeof single);
        bytes.insert(bytes.end(), raw, raw + sizeof single);
      } else {
        // Whole numbers, little-endian, in the class's width.
        static const unsigned kWidths[] = {8, 4, 1, 2, 1, 1, 2, 2, 4, 4, 8, 8};
        // Going through the signed type gives negative values their two's complement bits;
        // converting a negative double straight to unsigned is undefined. The value must fit in 64
        // signed bits, and a fraction is dropped. With code 8, the value 10 becomes 0a 00 00 00.
        auto whole = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
        for (unsigned b = 0; b < kWidths[classCode]; ++b, whole >>= 8) {
          bytes.push_back(static_cast<std::uint8_t>(whole & 0xff));
        }
      }
    }
  }
  return bytes;
}

// ---- command-line layout (see cli_parsing_fuzzer.cpp) ----

std::string number(double value) {
  char text[64];
  // Seventeen significant digits are enough to read back the same double: 0.1 is written as
  // 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Lays out the argument count, each argument closed by a zero byte, then the weights text up to
// the end of the input. An argument therefore can't contain a zero byte, while the text can. The
// arguments "10" and "30" alone take seven bytes.
Bytes cliCall(const std::vector<std::string>& args, const std::string& weightsText = "") {
  Bytes bytes;
  bytes.push_back(static_cast<std::uint8_t>(args.size()));
  for (const std::string& arg : args) {
    bytes.insert(bytes.end(), arg.begin(), arg.end());
    bytes.push_back(0);
  }
  bytes.insert(bytes.end(), weightsText.begin(), weightsText.end());
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_seed_corpus GATEWAY_DIR CLI_DIR\n");
    // Status 2 marks wrong usage, as opposed to 1 for a failed write.
    return 2;
  }
  const std::string gatewayDir = argv[1];
  const std::string cliDir = argv[2];
  constexpr double kNaN = ornivel_test::kNaN;
  constexpr double kInf = ornivel_test::kInf;

  int index = 0;
  for (const ornivel_test::VectorCase& c : ornivel_test::vectorCases()) {
    char prefix[32];
    // The number keeps names distinct even when two slugs agree. Inserting a case shifts the
    // numbers after it, and since nothing is deleted here, files under the old names stay behind.
    std::snprintf(prefix, sizeof prefix, "model-%02d-", index++);
    const std::string name = prefix + slug(c.name);
    // The same three numbers go to both layouts, as doubles for the gateway and as text for the
    // command line, so each model case yields one file of the same name in each folder.
    std::vector<GatewayInput> inputs = {scalar(c.n), scalar(c.limitPercent), scalar(c.oddsPercent)};
    std::vector<std::string> args = {"--format", "values", number(c.n), number(c.limitPercent),
                                     number(c.oddsPercent)};
    std::string weightsText;
    if (!c.weights.empty()) {
      inputs.push_back({0, c.weights});
      // The option and its "-" go in front of the arguments already listed, and the weights follow
      // as text, one per line. A case without weights keeps three inputs and no such option.
      args.insert(args.begin(), {"--weights", "-"});
      for (const double w : c.weights) weightsText += number(w) + "\n";
    }
    writeFile(gatewayDir + "/" + name, gatewayCall(inputs));
    writeFile(cliDir + "/" + name, cliCall(args, weightsText));
  }

  // Calls the gateway rejects, and the edges of what it accepts.
  const std::vector<double> elevenOnes(11, 1.0);
  const struct {
    // Becomes the file name after "edge-", so it must be unique within its table or a later case
    // overwrites an earlier one. The command-line table may reuse a name, as it writes to the
    // other folder.
    const char* name;
    std::vector<GatewayInput> inputs;
    int outputs;
  } gatewayCases[] = {
      {"no-inputs", {}, 1},
      {"two-inputs", {scalar(10), scalar(30)}, 1},
      {"five-inputs-no-output", {scalar(10), scalar(30), scalar(5), {0, elevenOnes}, scalar(1)}, 0},
      {"six-inputs-two-outputs",
       {scalar(10), scalar(30), scalar(5), scalar(1), scalar(2), scalar(3)},
       2},
      {"n-truncated", {scalar(10.9), scalar(30), scalar(5)}, 1},
      {"n-below-one", {scalar(-0.5), scalar(30), scalar(5)}, 1},
      {"n-not-a-number", {scalar(kNaN), scalar(30), scalar(5)}, 1},
      {"n-infinite", {scalar(kInf), scalar(30), scalar(5)}, 1},
      {"n-above-int32", {scalar(2147483648.0), scalar(30), scalar(5)}, 1},
      {"n-int32-max-short-weights",
       {scalar(2147483647.0), scalar(30), scalar(5), {0, elevenOnes}},
       1},
      {"limit-too-high", {scalar(10), scalar(110), scalar(5)}, 1},
      {"limit-too-low", {scalar(10), scalar(-10.0001), scalar(5)}, 1},
      {"limit-not-a-number", {scalar(10), scalar(kNaN), scalar(5)}, 1},
      {"odds-infinite", {scalar(10), scalar(30), scalar(-kInf)}, 1},
      {"weights-one-short",
       {scalar(10), scalar(30), scalar(5), {0, std::vector<double>(10, 1.0)}},
       1},
      {"weights-one-extra",
       {scalar(10), scalar(30), scalar(5), {0, std::vector<double>(12, 1.0)}},
       1},
      {"n-int32-class", {scalar(10, 8), scalar(30), scalar(5)}, 1},
      {"limit-single-class", {scalar(10), scalar(30, 1), scalar(5)}, 1},
      {"odds-complex", {scalar(10), scalar(30), scalar(5, 16)}, 1},
      {"weights-sparse", {scalar(10), scalar(30), scalar(5), {12, elevenOnes}}, 1},
      {"odds-empty", {scalar(10), scalar(30), {0, {}}}, 1},
      {"shapes", {scalar(10, 32), scalar(30, 64), scalar(5, 96)}, 1},
  };
  for (const auto& c : gatewayCases) {
    writeFile(gatewayDir + "/edge-" + c.name, gatewayCall(c.inputs, c.outputs));
  }

  const struct {
    const char* name;
    std::vector<std::string> args;
    // A std::string, not a C string, so that the text may hold a zero byte: weights-nul passes its
    // length, 6, explicitly to keep what follows the zero.
    std::string weights;
  } cliCases[] = {
      {"help", {"--help"}, ""},
      {"version", {"10", "--version"}, ""},
      {"two-values", {"10", "30"}, ""},
      {"four-values", {"10", "30", "5", "1"}, ""},
      {"malformed-negative", {"-5x", "30", "5"}, ""},
      {"weights-without-file", {"10", "30", "5", "--weights"}, ""},
      {"weights-twice", {"--weights", "-", "--weights=-", "2", "50", "5"}, "1 1 1"},
      {"format-equals", {"--format=json", "10", "20", "5"}, ""},
      {"format-unknown", {"--format", "xml", "10", "20", "5"}, ""},
      {"unknown-option", {"--verbose", "10", "20", "5"}, ""},
      {"end-of-options", {"--", "2", "-50", "-5"}, ""},
      {"n-hexadecimal", {"0x10", "30", "5"}, "0x1p3"},
      {"n-fraction", {"10.5", "30", "5"}, ""},
      {"n-exponent", {"1e3", "30", "5"}, ""},
      {"n-int32-max", {"2147483647", "30", "5"}, ""},
      {"n-above-int32", {"2147483648", "30", "5"}, ""},
      {"limit-too-high", {"10", "110", "5"}, ""},
      {"limit-not-a-number", {"10", "nan", "5"}, ""},
      {"odds-beyond-double", {"10", "30", "1e400"}, ""},
      {"weights-empty-value", {"--weights", "-", "2", "50", "5"}, "1,,2"},
      {"weights-leading-comma", {"--weights", "-", "2", "50", "5"}, ",1 2 3"},
      {"weights-trailing-comma", {"--weights", "-", "2", "50", "5"}, "1,\n2,\n3,\n"},
      {"weights-unusual", {"--weights", "-", "2", "50", "5"}, "nan -inf -0\r\n"},
      {"weights-too-many", {"--weights", "-", "2", "50", "5"}, "1 1 1 1"},
      {"weights-nul", {"--weights", "-", "2", "50", "5"}, std::string("1 1\0 1", 6)},
      {"weights-subnormal",
       {"--weights", "-", "2", "50", "5"},
       "4.9e-324 1e-400 2.2250738585072009e-308"},
  };
  for (const auto& c : cliCases) {
    // The text is appended whether or not the arguments ask for weights, as n-hexadecimal shows.
    writeFile(cliDir + "/edge-" + c.name, cliCall(c.args, c.weights));
  }
  return 0;
}
