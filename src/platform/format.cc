#include "platform/format.h"

#include <cstdio>

namespace tessera {

void format_append(std::string& out, std::string_view format,
                   std::initializer_list<FormatArg> args) {
  const FormatArg* next = args.begin();
  auto take = [&]() -> const FormatArg* {
    return next != args.end() ? next++ : nullptr;
  };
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
    bool left = false, zero = false, plus = false, space = false;
    for (; i < format.size(); ++i) {
      char f = format[i];
      if (f == '-') left = true;
      else if (f == '0') zero = true;
      else if (f == '+') plus = true;
      else if (f == ' ') space = true;
      else break;
    }
    int width = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9')
      width = width * 10 + (format[i++] - '0');
    int precision = -1;
    if (i < format.size() && format[i] == '.') {
      precision = 0;
      ++i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9')
        precision = precision * 10 + (format[i++] - '0');
    }
    while (i < format.size() && (format[i] == 'l' || format[i] == 'h')) ++i;
    if (i >= format.size()) {
      out.append(format.substr(start));
      break;
    }
    char conv = format[i];
    const FormatArg* arg = take();
    std::string body;
    switch (conv) {
      case 's': {
        std::string_view s = arg && arg->kind == FormatArg::Kind::text ? arg->text
                                                                       : std::string_view();
        if (precision >= 0 && static_cast<std::size_t>(precision) < s.size())
          s = s.substr(0, precision);
        body.assign(s);
        zero = false;
        break;
      }
      case 'c':
        body.push_back(static_cast<char>(arg ? arg->integer : 0));
        zero = false;
        break;
      case 'd': case 'i': case 'u': case 'x': case 'f': {
        char conv_spec[16];
        char* p = conv_spec;
        *p++ = '%';
        if (plus) *p++ = '+';
        if (space) *p++ = ' ';
        char buf[512];
        if (conv == 'f') {
          double v = arg ? (arg->kind == FormatArg::Kind::real
                                ? arg->real
                                : static_cast<double>(arg->integer))
                         : 0.0;
          std::snprintf(p, conv_spec + sizeof conv_spec - p, ".%df", precision < 0 ? 6 : precision);
          std::snprintf(buf, sizeof buf, conv_spec, v);
        } else {
          long long v = arg ? arg->integer : 0;
          if (precision >= 0)
            std::snprintf(p, conv_spec + sizeof conv_spec - p, ".%dll%c", precision,
                          conv == 'i' ? 'd' : conv);
          else
            std::snprintf(p, conv_spec + sizeof conv_spec - p, "ll%c", conv == 'i' ? 'd' : conv);
          std::snprintf(buf, sizeof buf, conv_spec, v);
          if (precision >= 0) zero = false;
        }
        body = buf;
        break;
      }
      default:
        out.append(format.substr(start, i - start + 1));
        continue;
    }
    std::size_t len = body.size();
    if (static_cast<std::size_t>(width) <= len) {
      out += body;
    } else if (left) {
      out += body;
      out.append(width - len, ' ');
    } else if (zero) {
      std::size_t sign = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
      out.append(body, 0, sign);
      out.append(width - len, '0');
      out.append(body, sign, std::string::npos);
    } else {
      out.append(width - len, ' ');
      out += body;
    }
  }
}

}  // namespace tessera
