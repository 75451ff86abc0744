// header: a C header for today's compilers whose structs have exactly the layout of the
// records. SCHEMAC's own header spells the types as the format's 16-bit machines sized them
// (`int` 2 bytes, `long` 4, no padding), which no longer holds; this one uses the fixed-width
// types of the type table, packs every struct, and has the compiler check each size and offset
// against the file.
#include <cstdio>
#include <optional>
#include <string_view>

#include "dbd/c_names.h"
#include "dbd/field_types.h"
#include "dbdtool/dbdtool.h"

namespace dbdtool {

namespace {

// The prefix as part of an identifier: letters and digits stay, every other byte becomes
// "_" and two hex digits, so that two prefixes never give the same macro names.
std::string prefix_identifier(std::string_view prefix) {
  std::string out;
  char cell[4];
  for (char ch : prefix) {
    bool alnum = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (alnum) {
      out += ch;
    } else {
      std::snprintf(cell, sizeof cell, "_%02X", static_cast<unsigned char>(ch));
      out += cell;
    }
  }
  return out;
}

// The macros the header defines. Names of the definition must not repeat them: the
// preprocessor would replace such a name.
struct HeaderMacros {
  std::string guard;
  std::string check;
};
HeaderMacros macros_for(std::string_view prefix) {
  std::string base = "DBD_" + prefix_identifier(prefix);
  return {base + "_H", base + "_CHECK"};
}

// The named constant of a record number. It ends differently from both macros, and record
// names differ, so the constants differ from each other and from the macros.
std::string record_constant(std::string_view record) {
  return std::string(record) + "_RECORD";
}

// The prefix is quoted in the opening comment, where a "*/" would end it and a "/*" draws
// the compilers' warning about a comment within a comment.
std::optional<std::string> prefix_unusable(std::string_view prefix) {
  if (prefix.find("/*") == std::string_view::npos && prefix.find("*/") == std::string_view::npos)
    return std::nullopt;
  return "prefix \"" + printable(prefix) +
         "\": holds \"/*\" or \"*/\", which would nest or end the header's opening comment";
}

void write_opening(const Definition& d, const HeaderMacros& m, io::Console& out) {
  out.print("/* The records of database \"%s\" for C and C++ compilers of today, written by\n",
            printable(d.prefix).c_str());
  out.write(
      " * DBDTOOL header. Each struct has exactly the layout of its record: fixed-width\n"
      " * types, no padding, every size and offset checked when this header compiles. */\n");
  out.print("#ifndef %s\n#define %s\n\n", m.guard.c_str(), m.guard.c_str());
  out.write("#include <stddef.h>\n#include <stdint.h>\n\n");
  out.write("#ifdef __cplusplus\nextern \"C\" {\n");
  out.print("#define %s(condition, text) static_assert(condition, text)\n", m.check.c_str());
  out.write("#else\n");
  out.print("#define %s(condition, text) _Static_assert(condition, text)\n", m.check.c_str());
  out.write("#endif\n\n");
}

void write_record_numbers(const Definition& d, io::Console& out) {
  if (d.records.empty()) return;
  out.write("/* Record numbers. */\nenum {\n");
  for (std::size_t n = 0; n < d.records.size(); ++n)
    out.print("    %s = %zu%s\n", record_constant(d.records[n].name).c_str(), n,
              n + 1 < d.records.size() ? "," : "");
  out.write("};\n\n");
}

void write_struct(const Record& r, const HeaderMacros& m, io::Console& out) {
  const char* tag = r.name.c_str();
  if (r.fields.empty()) {
    // ISO C has no empty struct, and C++ would give one a size of 1.
    out.print("/* struct %s: the record has no fields and is 0 bytes long. */\n\n", tag);
    return;
  }
  out.print("struct %s {\n", tag);
  for (const Field& f : r.fields) {
    std::string type(dbd::find_field_type(f.type)->fixed_c_type);
    if (f.dimension > 1)
      out.print("    %s %s[%zu];\n", type.c_str(), f.name.c_str(), f.dimension);
    else
      out.print("    %s %s;\n", type.c_str(), f.name.c_str());
  }
  out.write("};\n");
  out.print("%s(sizeof(struct %s) == %zu, \"size of struct %s\");\n", m.check.c_str(), tag,
            r.length, tag);
  for (const Field& f : r.fields)
    out.print("%s(offsetof(struct %s, %s) == %zu, \"offset of %s.%s\");\n", m.check.c_str(), tag,
              f.name.c_str(), f.offset, tag, f.name.c_str());
  out.write("\n");
}

void write_closing(const HeaderMacros& m, io::Console& out) {
  out.write("#ifdef __cplusplus\n}\n#endif\n\n");
  out.print("#endif /* %s */\n", m.guard.c_str());
}

}  // namespace

int write_header(const Definition& definition, io::Console& out, io::Console& err) {
  const HeaderMacros macros = macros_for(definition.prefix);
  std::optional<std::string> prefix_problem = prefix_unusable(definition.prefix);
  // This header writes a record without fields as a comment, so only names are hazards, the
  // macros it defines among them.
  const std::string_view taken[] = {macros.guard, macros.check};
  const dbd::DefinitionNames names(definition);
  const std::vector<dbd::HeaderHazard> hazards =
      dbd::find_header_hazards(names, {taken, /*empty_records=*/false});
  if (prefix_problem || !hazards.empty()) {
    if (prefix_problem) err.print("%s\n", prefix_problem->c_str());
    for (const dbd::HeaderHazard& hazard : hazards)
      err.print("%s\n", dbd::hazard_text(names, hazard, printable).c_str());
    return kFound;
  }
  write_opening(definition, macros, out);
  write_record_numbers(definition, out);
  out.write("#pragma pack(push, 1)\n\n");
  for (const Record& r : definition.records)
    write_struct(r, macros, out);
  out.write("#pragma pack(pop)\n\n");
  write_closing(macros, out);
  return kOk;
}

}  // namespace dbdtool
