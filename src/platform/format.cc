#include "platform/format.h"

#include <cstdio>

namespace tessera {
namespace {

// What stands between a '%' and its conversion letter.
struct FieldFormat {
  bool left = false, zero = false, plus = false, space = false;
  int width = 0;
  int precision = -1;  // none
};

// Reads flags, width, precision and length letters from i on; i is left at
// the conversion letter, or at the end of the format.
FieldFormat read_field_format(std::string_view format, std::size_t& i) {
  FieldFormat field;
  for (; i < format.size(); ++i) {
    char f = format[i];
    if (f == '-')
      field.left = true;
    else if (f == '0')
      field.zero = true;
    else if (f == '+')
      field.plus = true;
    else if (f == ' ')
      field.space = true;
    else
      break;
  }
  while (i < format.size() && format[i] >= '0' && format[i] <= '9')
    field.width = field.width * 10 + (format[i++] - '0');
  if (i < format.size() && format[i] == '.') {
    field.precision = 0;
    ++i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9')
      field.precision = field.precision * 10 + (format[i++] - '0');
  }
  while (i < format.size() && (format[i] == 'l' || format[i] == 'h')) ++i;
  return field;
}

bool is_number_conversion(char conv) {
  return conv == 'd' || conv == 'i' || conv == 'u' || conv == 'x' || conv == 'f';
}

// A number as printf converts it (before the padding to a width). An
// integer with a precision is never padded with zeros.
std::string format_number(char conv, const FormatArg* arg, FieldFormat& field) {
  char pattern[16];
  char* p = pattern;
  *p++ = '%';
  if (field.plus) *p++ = '+';
  if (field.space) *p++ = ' ';
  char buf[512];
  const int precision = field.precision;
  if (conv == 'f') {
    double v =
        arg ? (arg->kind == FormatArg::Kind::real ? arg->real : static_cast<double>(arg->integer))
            : 0.0;
    std::snprintf(p, pattern + sizeof pattern - p, ".%df", precision < 0 ? 6 : precision);
    std::snprintf(buf, sizeof buf, pattern, v);
  } else {
    long long v = arg ? arg->integer : 0;
    if (precision >= 0)
      std::snprintf(p, pattern + sizeof pattern - p, ".%dll%c", precision,
                    conv == 'i' ? 'd' : conv);
    else
      std::snprintf(p, pattern + sizeof pattern - p, "ll%c", conv == 'i' ? 'd' : conv);
    std::snprintf(buf, sizeof buf, pattern, v);
    if (precision >= 0) field.zero = false;
  }
  return buf;
}

// A text argument, cut at the precision.
std::string_view text_argument(const FormatArg* arg, int precision) {
  std::string_view s = arg && arg->kind == FormatArg::Kind::text ? arg->text : std::string_view();
  if (precision >= 0 && static_cast<std::size_t>(precision) < s.size()) s = s.substr(0, precision);
  return s;
}

// The converted text padded to the width: blanks on the left or the right,
// or zeros after the sign.
void append_padded(std::string& out, const std::string& body, const FieldFormat& field) {
  const std::size_t len = body.size();
  const auto width = static_cast<std::size_t>(field.width);
  if (width <= len) {
    out += body;
  } else if (field.left) {
    out += body;
    out.append(width - len, ' ');
  } else if (field.zero) {
    std::size_t sign =
        (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    out.append(body, 0, sign);
    out.append(width - len, '0');
    out.append(body, sign, std::string::npos);
  } else {
    out.append(width - len, ' ');
    out += body;
  }
}

}  // namespace

void format_append(std::string& out, std::string_view format,
                   std::initializer_list<FormatArg> args) {
  const FormatArg* next = args.begin();
  auto take = [&]() -> const FormatArg* { return next != args.end() ? next++ : nullptr; };
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      out.push_back(c);
      continue;
    }
    std::size_t start = i++;
    if (format[i] == '%') {
      out.push_back('%');
      continue;
    }
    FieldFormat field = read_field_format(format, i);
    if (i >= format.size()) {
      out.append(format.substr(start));
      break;
    }
    const char conv = format[i];
    const FormatArg* arg = take();
    std::string body;
    if (conv == 's') {
      body.assign(text_argument(arg, field.precision));
      field.zero = false;
    } else if (conv == 'c') {
      body.push_back(static_cast<char>(arg ? arg->integer : 0));
      field.zero = false;
    } else if (is_number_conversion(conv)) {
      body = format_number(conv, arg, field);
    } else {
      out.append(format.substr(start, i - start + 1));  // not a conversion: kept as it is
      continue;
    }
    append_padded(out, body, field);
  }
}

}  // namespace tessera
