// The JSON library's heavy class templates (the value types, their text writer, reader and
// scanner) are compiled once, in json_instances.cpp; every other translation unit that includes
// this header only calls them. Both precompiled headers include it, as does json.h.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#define ZAVRO_JSON_INSTANCES(EXTERN)                                                           \
  namespace nlohmann::json_abi_v3_11_2 {                                                       \
  EXTERN template class basic_json<ordered_map>;                                               \
  EXTERN template class basic_json<>;                                                          \
  namespace detail {                                                                           \
  EXTERN template class serializer<ordered_json>;                                              \
  EXTERN template class serializer<json>;                                                      \
  EXTERN template class lexer<ordered_json, iterator_input_adapter<const char*>>;              \
  EXTERN template class parser<ordered_json, iterator_input_adapter<const char*>>;             \
  EXTERN template class lexer<json, iterator_input_adapter<const char*>>;                      \
  EXTERN template class parser<json, iterator_input_adapter<const char*>>;                     \
  EXTERN template class lexer<ordered_json,                                                    \
                              iterator_input_adapter<std::string::const_iterator>>;            \
  EXTERN template class parser<ordered_json,                                                   \
                               iterator_input_adapter<std::string::const_iterator>>;           \
  EXTERN template class lexer<json, iterator_input_adapter<std::string::const_iterator>>;      \
  EXTERN template class parser<json, iterator_input_adapter<std::string::const_iterator>>;     \
  EXTERN template class json_sax_dom_callback_parser<ordered_json>;                            \
  EXTERN template class json_sax_dom_parser<ordered_json>;                                     \
  EXTERN template class json_sax_dom_callback_parser<json>;                                    \
  EXTERN template class json_sax_dom_parser<json>;                                             \
  }                                                                                            \
  }

ZAVRO_JSON_INSTANCES(extern)
