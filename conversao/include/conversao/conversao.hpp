// The engine's whole public surface: the back-end includes this and nothing else.
#pragma once

#include "conversao/analise.hpp"
#include "conversao/conversor.hpp"
#include "conversao/erros.hpp"
#include "conversao/ferramentas.hpp"
#include "conversao/formatos.hpp"
#include "conversao/idioma.hpp"
#include "conversao/registros.hpp"
