-- Optional index for large championships: it holds every column the ranking query reads, in
-- the order it filters and groups them, so that a category's ranking is read from the index
-- alone instead of from each result row. The display never writes; the cost falls on the
-- timing software's writes to RESULTADOS: one more index entry per inserted or changed row.
-- Apply it once to the event database:
--   mariadb korva < scripts/sql/indexes.sql
CREATE INDEX IF NOT EXISTS resultados_ranking_cover
  ON RESULTADOS (COD_EVENTO, COD_CATEGORIA, status, COD_VEICULO, tfinal, BATERIA);
