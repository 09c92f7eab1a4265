import sys, re, glob, os
rows = []
W = sys.argv[1]
order = ['1k-tree','1k-mostly','1k-grid','10k-tree','10k-mostly','10k-grid','100k-tree_singleperiod','100k-tree','100k-mostly_singleperiod','100k-mostly','100k-grid_singleperiod','100k-grid','100k-grid_nohydraulics','1m-tree_singleperiod','1m-tree','1m-mostly_singleperiod','1m-mostly','1m-grid_nohydraulics']
shared = sorted(glob.glob(W + '/shared-*.log'))
files = [W + '/' + o + '.log' for o in order] + shared
A=[];B=[]
A.append('| network | mode | links | steps | reading | tables + adjacency | ENopen (beside) | arrays alone | simulation | sampling | METIS | network copy | pipe table alone | pipe table: ENopen + init (beside) | node table | teardown | own alone | total |')
A.append('|' + '---|' * 18)
B.append('| network | mode | own share (alone) | reading / ENopen | assembly / ENopen | peak MiB | engine MiB | ours / Node: ENopen | ours / Node: simulation |')
B.append('|' + '---|' * 9)
for f in files:
    if not os.path.exists(f): continue
    text = open(f).read()
    res = [l for l in text.splitlines() if l.startswith('result')][0].split('\t')
    kv = dict(x.split('=', 1) for x in res if '=' in x)
    name = os.path.basename(f)[:-4].replace('shared-', '')
    mode = 'no hydraulics' if 'NO HYDRAULICS' in text else ('as given' if 'shared-' in f else '1 period' if res[5] == '1' else '24 h')
    name = name.split('_')[0]
    g = lambda k: float(kv.get(k, 0))
    peak = re.search(r'peak resident memory\s+([\d.]+) MiB; engine memory ([\d.]+)', text)
    node = kv.get('ours/node_simulation', '–')
    pt_engine = g('pipe table: ENopen') + g('pipe table: hydraulics')
    alone = lambda k: g(k) - g('beside:' + k)
    A.append(f"| {name} | {mode} | {res[4]} | {res[5]} | {g('reading'):.3f} | {g('graph tables + adjacency'):.3f} | {g('graph arrays: ENopen'):.3f} | {alone('graph arrays'):.3f} | {g('graph arrays: hydraulics'):.3f} | {g('graph arrays: sampling (own reads between steps)'):.3f} | {g('METIS'):.3f} | {g('network copy'):.3f} | {alone('pipe table'):.3f} | {pt_engine:.3f} | {g('node table'):.3f} | {g('teardown'):.3f} | {g('own_alone'):.3f} | {g('total'):.3f} |")
    B.append(f"| {name} | {mode} | {100*g('own_share'):.1f}% | {g('reading/open'):.2f} | {g('assembly/open'):.2f} | {peak.group(1)} | {peak.group(2)} | {kv.get('ours/node_open', '–')} | {node} |")

print('\n'.join(A)); print(); print('\n'.join(B))
