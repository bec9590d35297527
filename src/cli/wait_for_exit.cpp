/*
 * Holds a console window open at the end of a run by printing a closing banner and then blocking
 * on the given stream.
 */
#include "cli/wait_for_exit.hpp"

#include <string>

#include "cli/output.hpp"

namespace quorvane::cli {

void waitForExit(std::FILE* input) {
  const std::string rule(74, '-');
  writeOut("\n" + rule +
           "\n  [FIM DA EXECUÇÃO]\n"
           "  Certifique-se de ter copiado o ID DO TESTE acima, caso precise de suporte.\n"
           "\n"
           "  Pressione a tecla [ENTER] para fechar esta janela...\n" +
           rule + "\n");
  // Characters typed before the newline are discarded, and end of input also ends the wait.
  for (int c = std::fgetc(input); c != EOF && c != '\n'; c = std::fgetc(input)) {
  }
}

}  // namespace quorvane::cli
